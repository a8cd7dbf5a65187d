#pragma once
// The operations of App on the process list, through its monitor.
#include <cstdint>
#include <string>

#include "app/app.h"

namespace vk {

Result<Json> ListProcesses(App& app);
// Ends the process only while it still has the name the page showed.
Status KillProcess(App& app, std::int32_t pid, const std::string& name);

}  // namespace vk
