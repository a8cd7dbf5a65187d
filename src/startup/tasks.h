#pragma once
// Scheduled tasks that start at boot or sign-in, through the Task Scheduler's
// automation objects ("Schedule.Service").
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/sys.h"
#include "startup/startup.h"

namespace vk::startup {

// Tasks outside \Microsoft with a boot or sign-in trigger, depth first.
Result<std::vector<Item>> ListTasks(const Sys& sys);
// Sets the task's Enabled property and nothing else.
Status SetTaskEnabled(const Sys& sys, std::string_view path, bool enable);

}  // namespace vk::startup
