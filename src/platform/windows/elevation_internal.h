#pragma once
// What the elevation adapter asks of Windows, reachable for its tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::elevation {

// The SID of the user owning an explorer.exe in this process's session, if any.
std::optional<std::vector<std::uint8_t>> DesktopUserSid();

// The account of this process when it differs from that desktop user.
std::optional<std::string> OtherAccountOfProcess();

}  // namespace vk::elevation
