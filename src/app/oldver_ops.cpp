#include <string>

#include "app/binder.h"
#include "app/operations.h"
#include "oldver/oldver.h"

namespace vk {
namespace {

Result<Json> ListApps(App& app) { return ListOrNull(oldver::ListApps(app.sys)); }

Result<Json> ScanOldVersions(App& app) { return ListOrNull(oldver::Scan(app.sys)); }

Status UninstallApp(App& app, const std::string& id) { return oldver::UninstallApp(app.sys, id); }

Status UninstallOldVersion(App& app, const std::string& id) { return oldver::Uninstall(app.sys, id); }

}  // namespace

std::vector<Operation> OldverOperations() {
  return {
      Bind("ListApps", kGated, ListApps),
      Bind("ScanOldVersions", kGated, ScanOldVersions),
      Bind("UninstallApp", kGated, UninstallApp, "program identifier"),
      Bind("UninstallOldVersion", kGated, UninstallOldVersion, "program identifier"),
  };
}

}  // namespace vk
