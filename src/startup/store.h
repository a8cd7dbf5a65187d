#pragma once
// Startup tasks of Store apps, whose state Windows keeps per user in the registry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/sys.h"
#include "startup/startup.h"

namespace vk::startup {

inline constexpr const char* kSystemAppData =
    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\SystemAppData";

// The switchable startup tasks (State 0, 1 or 2); those managed by policy are left out.
Result<std::vector<Item>> ListStoreApps(const Sys& sys);
// The low 32 bits of the task's State, or nullopt when it cannot be read.
std::optional<std::uint32_t> StoreTaskState(const Sys& sys, std::string_view package, std::string_view task);
// rest: package family name, "\", task identifier. Writes State 2 for on, 1 for off.
Status SetStoreEnabled(const Sys& sys, std::string_view rest, bool enable);
// The short name inside a package family name.
std::string StoreAppName(std::string_view name);

}  // namespace vk::startup
