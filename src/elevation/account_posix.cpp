#include "elevation/account.h"

namespace vk::elevation {

// A Linux session has no desktop user to differ from.
std::optional<std::string> OtherAccount() { return std::nullopt; }

}  // namespace vk::elevation
