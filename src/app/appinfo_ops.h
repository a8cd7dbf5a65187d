#pragma once
// The operations of App about this program's own installation and updates.
#include <string>

#include "app/app.h"

namespace vk {

Result<Json> AppInfo(App& app);
Result<Json> CheckUpdate(App& app);
Status OpenDownloadPage(App& app);
// "settings" (made when missing) or "install", shown in the file manager.
Status OpenFolder(App& app, const std::string& name);
// Starts setup's uninstall.exe with "--modify" or "--uninstall", then quits
// so that setup can replace or remove the program's files.
Status RunSetup(App& app, const std::string& action);

}  // namespace vk
