#pragma once
// The operations of App on installed programs and their older versions.
#include <string>

#include "app/app.h"

namespace vk {

Result<Json> ListApps(App& app);
Result<Json> ScanOldVersions(App& app);
Status UninstallApp(App& app, const std::string& id);
Status UninstallOldVersion(App& app, const std::string& id);

}  // namespace vk
