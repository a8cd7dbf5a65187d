#include "app/oldver_ops.h"

#include "oldver/oldver.h"

namespace vk {

Result<Json> ListApps(App& app) { return ListOrNull(oldver::ListApps(app.sys)); }

Result<Json> ScanOldVersions(App& app) { return ListOrNull(oldver::Scan(app.sys)); }

Status UninstallApp(App& app, const std::string& id) { return oldver::UninstallApp(app.sys, id); }

Status UninstallOldVersion(App& app, const std::string& id) { return oldver::Uninstall(app.sys, id); }

}  // namespace vk
