#include <string_view>
#include <utility>

#include "app/binder.h"
#include "app/operations.h"
#include "appdir/appdir.h"
#include "appinfo/appinfo.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/commands.h"
#include "platform/files.h"
#include "platform/shell.h"

namespace vk {
namespace {

// The argument uninstall.exe takes for each action the page may ask for.
std::string_view SetupArgument(std::string_view action) {
  if (action == "modify") return "--modify";
  if (action == "uninstall") return "--uninstall";
  return {};
}

Result<Json> AppInfo(App& app) {
  appinfo::AppInfo info{appinfo::kVersion, Elevated(app), TRY(appinfo::Current(app.sys))};
  return appinfo::ToJson(info);
}

Result<Json> CheckUpdate(App& app) { return appinfo::ToJson(TRY(appinfo::CheckUpdate(app.sys, appinfo::kVersion))); }

Status OpenDownloadPage(App& app) {
  std::string url = appinfo::DownloadPage(*app.sys.env);
  if (app.ctx.open_url) {
    app.ctx.open_url(url);
  } else {
    (void)app.sys.shell->OpenUrl(url);
  }
  return {};
}

// "settings" (made when missing) or "install", shown in the file manager.
Status OpenFolder(App& app, const std::string& name) {
  appinfo::Install install = TRY(appinfo::Current(app.sys));
  std::string folder;
  if (name == "settings") {
    if (!appdir::Known(install.settings_dir)) return Fail(appdir::kUnknown);
    TRY_STATUS(app.sys.files->MakeDirs(install.settings_dir));
    folder = install.settings_dir;
  } else if (name == "install") {
    folder = install.dir;
  } else {
    return Fail("unknown folder " + Quote(name));
  }
  RevealCommand c = FolderCommandFor(folder);
  return app.sys.shell->Start(c.program, c.args);
}

// Starts setup's uninstall.exe with "--modify" or "--uninstall", then quits
// so that setup can replace or remove the program's files.
Status RunSetup(App& app, const std::string& action) {
  std::string_view argument = SetupArgument(action);
  if (argument.empty()) return Fail("unknown setup action " + Quote(action));
  appinfo::Install install = TRY(appinfo::Current(app.sys));
  if (!install.installed || !install.has_uninstall) return Fail(appinfo::kNotInstalled);
  Command setup;
  setup.program = path::Join({install.dir, appinfo::kUninstaller});
  setup.args = {std::string(argument)};
  setup.dir = install.dir;
  // Setup asks for administrator rights; the user may decline, and then the program stays.
  if (auto started = app.sys.commands->Start(setup); !started) {
    if (started.error().code == kErrCancelled) return Fail(appinfo::kSetupCancelled, kErrCancelled);
    return Fail(started.error());
  }
  if (app.ctx.quit) app.ctx.quit();
  return {};
}

}  // namespace

std::vector<Operation> AppinfoOperations() {
  return {
      Bind("AppInfo", kOpen, AppInfo),
      Bind("CheckUpdate", kOpen, CheckUpdate),
      Bind("OpenDownloadPage", kOpen, OpenDownloadPage),
      Bind("OpenFolder", kOpen, OpenFolder, "folder name"),
      Bind("RunSetup", kGated, RunSetup, "action"),
  };
}

}  // namespace vk
