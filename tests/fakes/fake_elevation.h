#pragma once
// Administrator rights as the test sets them, in the desktop user's own account.
#include <optional>
#include <string>

#include "platform/elevation.h"

namespace vk::fakes {

struct FakeElevation final : Elevation {
  bool admin = true;
  bool IsAdmin() override { return admin; }
  std::optional<std::string> OtherAccount() override { return std::nullopt; }
};

}  // namespace vk::fakes
