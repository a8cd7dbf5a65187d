#include <algorithm>
#include <limits>

#include "app/advisor_ops.h"
#include "app/app.h"
#include "app/appinfo_ops.h"
#include "app/auth_ops.h"
#include "app/cleanup_ops.h"
#include "app/driver_ops.h"
#include "app/mover_ops.h"
#include "app/status.h"
#include "app/storage_ops.h"
#include "auth/auth.h"
#include "base/paths.h"
#include "base/text.h"
#include "elevation/elevation.h"
#include "oldver/oldver.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "startup/startup.h"
#include "state/state.h"

namespace vk {
namespace {

Result<json> get_prefs(App& app, const json&) {
  state::Data d = app.state->Get();
  state::Prefs p{d.welcomed, d.reminder_days, d.DaysSinceTidy(app.sys.clock->now())};
  return state::to_json(p);
}

Result<json> set_reminder_days(App& app, const json& args) {
  TRY_STATUS(app.state->SetReminderDays(args[0].get<std::int64_t>()));
  return json(nullptr);
}

Result<json> is_admin(App&, const json&) { return json(elevation::IsAdmin()); }

Result<json> reveal_in_explorer(App& app, const json& args) {
  std::string p = path::clean(args[0].get<std::string>());
  // A relative path would be taken from wherever the program was started.
  if (!path::is_abs(p)) return fail("choose a full path");
  if (!app.sys.files->lstat(p)) return fail(kItemGone);
  RevealCommand c = reveal_command(p);
  TRY_STATUS(app.sys.shell->start(c.program, c.args));
  return json(nullptr);
}

Result<json> mark_welcomed(App& app, const json&) {
  TRY_STATUS(app.state->MarkWelcomed());
  return json(nullptr);
}

Result<json> list_startup(App& app, const json&) { return startup::to_json(TRY(startup::List(app.sys))); }

Result<json> set_startup_enabled(App& app, const json& args) {
  TRY_STATUS(startup::SetEnabled(app.sys, args[0].get<std::string>(), args[1].get<bool>()));
  return json(nullptr);
}

// Installed programs; an empty list goes to the page as null.
template <class T>
json oldver_list(const std::vector<T>& items) {
  if (items.empty()) return json(nullptr);
  json out = json::array();
  for (const auto& i : items) out.push_back(oldver::to_json(i));
  return out;
}
Result<json> list_apps(App& app, const json&) { return oldver_list(oldver::ListApps(app.sys)); }
Result<json> scan_old_versions(App& app, const json&) { return oldver_list(oldver::Scan(app.sys)); }
Result<json> uninstall_app(App& app, const json& args) {
  TRY_STATUS(oldver::UninstallApp(app.sys, args[0].get<std::string>()));
  return json(nullptr);
}
Result<json> uninstall_old_version(App& app, const json& args) {
  TRY_STATUS(oldver::Uninstall(app.sys, args[0].get<std::string>()));
  return json(nullptr);
}

constexpr bool kGated = true;
constexpr bool kOpen = false;

std::vector<Operation> make_table() {
  using A = Arg;
  std::vector<Operation> t = {
      {"AnalyzeFolder", kGated, {{A::String, "folder path"}}, AnalyzeFolder},
      {"AppInfo", kOpen, {}, AppInfo},
      {"AuthStatus", kOpen, {}, AuthStatus},
      {"CancelLogin", kOpen, {}, CancelLogin},
      {"CheckUpdate", kOpen, {}, CheckUpdate},
      {"DeleteLeftover", kGated, {{A::String, "folder path"}}, DeleteLeftover},
      {"DeleteSettings", kGated, {}, DeleteSettings},
      {"DriverScanState", kGated, {}, GetDriverScanState},
      {"GetHealth", kGated, {}, get_health},
      {"GetOverview", kGated, {}, get_overview},
      {"GetPrefs", kOpen, {}, get_prefs},
      {"GetStorageSuggestions", kGated, {{A::String, "drive"}}, GetStorageSuggestions},
      {"InstallDriverUpdates", kGated, {{A::StringList, "update identifiers"}}, InstallDriverUpdates},
      {"IsAdmin", kOpen, {}, is_admin},
      {"KillProcess", kGated, {{A::Int32, "process identifier"}, {A::String, "process name"}}, kill_process},
      {"LargestFiles", kGated, {{A::String, "folder path"}}, LargestFiles},
      {"ListApps", kGated, {}, list_apps},
      {"ListDrivers", kGated, {}, ListDrivers},
      {"ListProcesses", kGated, {}, list_processes},
      {"ListStartup", kGated, {}, list_startup},
      {"Login", kOpen, {}, Login},
      {"Logout", kOpen, {}, Logout},
      {"MarkWelcomed", kOpen, {}, mark_welcomed},
      {"MoveInstall", kGated, {{A::String, "program folder path"}, {A::String, "destination drive"}}, MoveInstall},
      {"MoveInstallBack", kGated, {{A::String, "program folder path"}}, MoveInstallBack},
      {"NetworkMetered", kOpen, {}, NetworkMetered},
      {"OpenDownloadPage", kOpen, {}, OpenDownloadPage},
      {"OpenFolder", kOpen, {{A::String, "folder name"}}, OpenFolder},
      {"OtherAccount", kOpen, {}, other_account},
      {"RevealInExplorer", kGated, {{A::String, "path"}}, reveal_in_explorer},
      {"RunCleanup", kGated, {{A::StringList, "target identifiers"}}, RunCleanup},
      {"RunSetup", kGated, {{A::String, "action"}}, RunSetup},
      {"ScanCleanup", kGated, {}, ScanCleanup},
      {"ScanInstalls", kGated, {}, ScanInstalls},
      {"ScanLeftovers", kGated, {}, ScanLeftovers},
      {"ScanOldVersions", kGated, {}, scan_old_versions},
      {"SetReminderDays", kOpen, {{A::Int, "days"}}, set_reminder_days},
      {"SetStartupEnabled", kGated, {{A::String, "item identifier"}, {A::Bool, "enabled"}}, set_startup_enabled},
      {"StartDriverScan", kGated, {{A::Bool, "force"}}, StartDriverScan},
      {"UninstallApp", kGated, {{A::String, "program identifier"}}, uninstall_app},
      {"UninstallOldVersion", kGated, {{A::String, "program identifier"}}, uninstall_old_version},
  };
  return t;
}

const char* describe(Arg a) {
  switch (a) {
    case Arg::String: return "a string";
    case Arg::Int32: return "a whole number that fits in 32 bits";
    case Arg::Int: return "a whole number";
    case Arg::Bool: return "true or false";
    case Arg::StringList: return "a list of strings";
  }
  return "";
}

bool is_whole(const json& v, std::int64_t lo, std::int64_t hi) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    return n >= lo && n <= hi;
  }
  return false;
}

// System calls stop a string at its first NUL, so such a path or name would
// name something other than what was asked for.
bool HoldsNul(const json& v) { return v.get_ref<const std::string&>().find('\0') != std::string::npos; }

bool matches(Arg a, const json& v) {
  switch (a) {
    case Arg::String: return v.is_string();
    case Arg::Int32: return is_whole(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case Arg::Int: return is_whole(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    case Arg::Bool: return v.is_boolean();
    case Arg::StringList:
      return v.is_array() && std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); });
  }
  return false;
}

}  // namespace

const std::vector<Operation>& operations() {
  static const std::vector<Operation> table = make_table();
  return table;
}

const Operation* find_operation(std::string_view name) {
  const auto& t = operations();
  auto it = std::find_if(t.begin(), t.end(), [&](const Operation& op) { return op.name == name; });
  return it == t.end() ? nullptr : &*it;
}

Status check_arguments(const Operation& op, const json& args) {
  std::string name(op.name);
  if (!args.is_array()) return UsageError(strf("%s: the arguments must be a JSON list", name.c_str()));
  if (args.size() != op.params.size()) {
    std::string want;
    for (const auto& p : op.params) want += (want.empty() ? "" : ", ") + std::string(p.name);
    return UsageError(strf("%s takes %zu argument%s%s%s%s, got %zu", name.c_str(), op.params.size(),
                     op.params.size() == 1 ? "" : "s", want.empty() ? "" : " (", want.c_str(), want.empty() ? "" : ")",
                     args.size()));
  }
  for (std::size_t i = 0; i < op.params.size(); ++i) {
    std::string param(op.params[i].name);
    if (!matches(op.params[i].type, args[i]))
      return UsageError(strf("%s: argument %zu (%s) must be %s", name.c_str(), i + 1, param.c_str(),
                             describe(op.params[i].type)));
    bool nul = args[i].is_string() ? HoldsNul(args[i])
                                   : args[i].is_array() && std::any_of(args[i].begin(), args[i].end(), HoldsNul);
    if (nul)
      return UsageError(strf("%s: argument %zu (%s) must not hold a NUL character", name.c_str(), i + 1, param.c_str()));
  }
  return {};
}

Result<json> invoke(App& app, const Operation& op, const json& args) {
  TRY_STATUS(check_arguments(op, args));
  if (op.gated) TRY_STATUS(guard(app));
  // Whatever an operation throws ends this call, never the program.
  try {
    return op.run(app, args);
  } catch (const std::exception& e) {
    return fail(strf("%s failed: %s", std::string(op.name).c_str(), e.what()));
  } catch (...) {
    return fail(std::string(op.name) + " failed");
  }
}

Result<json> call(App& app, std::string_view name, const json& args) {
  const Operation* op = find_operation(name);
  if (!op) return UsageError(strf("unknown operation %s", quote(name).c_str()));
  return invoke(app, *op, args);
}

RevealCommand reveal_command(const std::string& p) {
#ifdef _WIN32
  return {"explorer.exe", {"/select," + p}};
#else
  // A folder name that starts with a dash must not read as an option.
  std::string dir = path::dir(p);
  if (dir.starts_with('-')) dir = "./" + dir;
  return {"xdg-open", {dir}};
#endif
}

RevealCommand folder_command(const std::string& folder) {
#ifdef _WIN32
  return {"explorer.exe", {folder}};
#else
  if (folder.starts_with('-')) return {"xdg-open", {"./" + folder}};
  return {"xdg-open", {folder}};
#endif
}

}  // namespace vk
