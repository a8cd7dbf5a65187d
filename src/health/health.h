#pragma once
// The health score: a handful of measurements turned into 0-100, a label and issues.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"

namespace vk::overview {
struct Snapshot;
}
namespace vk::state {
struct Data;
}

namespace vk::health {

struct Issue {
  std::string level;
  std::string title;
  std::string detail;
  std::string view;
  std::string action;
};

struct Report {
  std::int64_t score = 0;
  std::string label;
  std::vector<Issue> issues;
};

Json ToJson(const Issue& i);
Json ToJson(const Report& r);

struct Inputs {
  std::string fullest_drive;  // empty when no drive qualifies
  double lowest_free_percent = 100;
  double memory_used_percent = 0;
  double uptime_days = 0;
  std::int64_t startup_enabled = 0;
  std::int64_t startup_to_disable = 0;
  bool restart_pending = false;
  std::int64_t days_since_tidy = -1;  // -1: never
  bool reminders_on = false;
};

// Pure: reads nothing but its inputs.
Report Evaluate(const Inputs& in);

struct StartupCounts {
  std::int64_t enabled = 0;
  std::int64_t to_disable = 0;  // enabled and recommended "disable"
};

// Counts startup items: anything with `enabled` (bool) and `recommend` (string).
template <class Items>
StartupCounts CountStartup(const Items& items) {
  StartupCounts c;
  for (const auto& item : items) {
    if (!item.enabled) continue;
    ++c.enabled;
    if (item.recommend == "disable") ++c.to_disable;
  }
  return c;
}

// The inputs of Evaluate from what GetHealth gathered. A failed startup
// listing leaves both startup counts at 0.
Inputs Gather(const overview::Snapshot& snapshot, bool restart_pending, const Result<StartupCounts>& startup,
              const state::Data& prefs, const Time& now);

}  // namespace vk::health
