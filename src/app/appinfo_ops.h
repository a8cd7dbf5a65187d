#pragma once
// The operations of App about this program's own installation and updates.
#include "app/app.h"

namespace vk {

Result<Json> AppInfo(App& app, const Json& args);
Result<Json> CheckUpdate(App& app, const Json& args);
Result<Json> OpenDownloadPage(App& app, const Json& args);
// "settings" (made when missing) or "install", shown in the file manager.
Result<Json> OpenFolder(App& app, const Json& args);
// Starts setup's uninstall.exe with "--modify" or "--uninstall", then quits
// so that setup can replace or remove the program's files.
Result<Json> RunSetup(App& app, const Json& args);

}  // namespace vk
