#pragma once
// Whether this process runs as another account than the one signed in at the desktop,
// as after "Run as administrator" with an administrator's credentials.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::elevation {

// The account name (DOMAIN\name, else the SID's string form) when this process's
// user differs from the desktop user of its session; nullopt otherwise, and
// whenever a question fails. Linux: never another account.
std::optional<std::string> OtherAccount();

#ifdef _WIN32
// The SID of the user owning an explorer.exe in this process's session, if any.
std::optional<std::vector<std::uint8_t>> DesktopUserSid();
#endif

}  // namespace vk::elevation
