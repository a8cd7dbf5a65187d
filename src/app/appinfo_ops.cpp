#include "app/appinfo_ops.h"

#include <string_view>
#include <utility>

#include "appinfo/appinfo.h"
#include "base/paths.h"
#include "base/text.h"
#include "elevation/elevation.h"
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

}  // namespace

Result<json> AppInfo(App& app, const json&) {
  appinfo::AppInfo info{appinfo::kVersion, elevation::IsAdmin(), TRY(appinfo::Current(app.sys))};
  return appinfo::ToJson(info);
}

Result<json> CheckUpdate(App& app, const json&) {
  return appinfo::ToJson(TRY(appinfo::CheckUpdate(app.sys, appinfo::kVersion)));
}

Result<json> OpenDownloadPage(App& app, const json&) {
  std::string url = appinfo::DownloadPage(*app.sys.env);
  if (app.ctx.open_url) {
    app.ctx.open_url(url);
  } else {
    (void)app.sys.shell->open_url(url);
  }
  return json(nullptr);
}

Result<json> OpenFolder(App& app, const json& args) {
  std::string name = args[0].get<std::string>();
  appinfo::Install install = TRY(appinfo::Current(app.sys));
  std::string folder;
  if (name == "settings") {
    TRY_STATUS(app.sys.files->make_dirs(install.settings_dir));
    folder = install.settings_dir;
  } else if (name == "install") {
    folder = install.dir;
  } else {
    return fail("unknown folder " + quote(name));
  }
  RevealCommand c = folder_command(folder);
  TRY_STATUS(app.sys.shell->start(c.program, c.args));
  return json(nullptr);
}

Result<json> RunSetup(App& app, const json& args) {
  std::string action = args[0].get<std::string>();
  std::string_view argument = SetupArgument(action);
  if (argument.empty()) return fail("unknown setup action " + quote(action));
  appinfo::Install install = TRY(appinfo::Current(app.sys));
  if (!install.installed || !install.has_uninstall) return fail(appinfo::kNotInstalled);
  Command setup;
  setup.program = path::join({install.dir, appinfo::kUninstaller});
  setup.args = {std::string(argument)};
  setup.dir = install.dir;
  TRY_STATUS(app.sys.commands->start(setup));
  if (app.ctx.quit) app.ctx.quit();
  return json(nullptr);
}

}  // namespace vk
