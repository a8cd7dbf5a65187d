#pragma once
// The operations of App about this program's own installation and updates.
#include "app/app.h"

namespace vk {

Result<json> AppInfo(App& app, const json& args);
Result<json> CheckUpdate(App& app, const json& args);
Result<json> OpenDownloadPage(App& app, const json& args);
// "settings" (made when missing) or "install", shown in the file manager.
Result<json> OpenFolder(App& app, const json& args);
// Starts setup's uninstall.exe with "--modify" or "--uninstall", then quits
// so that setup can replace or remove the program's files.
Result<json> RunSetup(App& app, const json& args);

}  // namespace vk
