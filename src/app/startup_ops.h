#pragma once
// The operations of App that hand over to startup.
#include <string>

#include "app/app.h"
#include "health/health.h"

namespace vk {

Result<Json> ListStartup(App& app);
Status SetStartupEnabled(App& app, const std::string& id, bool enabled);

// The startup counts the hints and the health report use, or the startup listing's error.
Result<health::StartupCounts> StartupCounts(App& app);

}  // namespace vk
