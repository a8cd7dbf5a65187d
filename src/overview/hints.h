#pragma once
// The short hints under the overview's figures, and the overview's answer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "overview/overview.h"

namespace vk::overview {

struct Hint {
  std::string level;
  std::string message;
};
Json ToJson(const Hint& h);

struct OverviewResult {
  Snapshot system;
  std::vector<Hint> hints;
};
Json ToJson(const OverviewResult& r);

// What the hints need beyond the snapshot; each failed question reads as the harmless answer.
struct HintContext {
  std::optional<std::int64_t> startup_enabled;  // nullopt when the startup listing failed
  std::optional<std::string> other_account;     // the account when it is not the desktop user's
  bool is_admin = false;
};

// Low drives in drive order, memory, startup, uptime, account, admin rights.
std::vector<Hint> Hints(const Snapshot& snapshot, const HintContext& context);

}  // namespace vk::overview
