#pragma once
// The operations that run without a sign-in; the gate holds every other one.
#include <set>
#include <string>

namespace vk::test {

inline const std::set<std::string> kOpenOperations = {
    "AppInfo",          "AuthStatus", "CancelLogin",  "CheckUpdate",   "GetPrefs",
    "IsAdmin",          "Login",      "Logout",       "MarkWelcomed",  "NetworkMetered",
    "OpenDownloadPage", "OpenFolder", "OtherAccount", "SetAppearance", "SetReminderDays"};

}  // namespace vk::test
