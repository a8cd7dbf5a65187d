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
#include "oldver/oldver.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "startup/startup.h"
#include "state/state.h"

namespace vk {
namespace {

Result<Json> GetPrefs(App& app, const Json&) {
  state::Data d = app.state->Get();
  state::Prefs p{d.welcomed, d.reminder_days, d.DaysSinceTidy(app.sys.clock->Now())};
  return state::ToJson(p);
}

Result<Json> SetReminderDays(App& app, const Json& args) {
  TRY_STATUS(app.state->SetReminderDays(args[0].get<std::int64_t>()));
  return Json(nullptr);
}

Result<Json> IsAdmin(App& app, const Json&) { return Json(Elevated(app)); }

Result<Json> RevealInExplorer(App& app, const Json& args) {
  std::string p = path::Clean(args[0].get<std::string>());
  // A relative path would be taken from wherever the program was started.
  if (!path::IsAbs(p)) return Fail("choose a full path");
  if (!app.sys.files->Lstat(p)) return Fail(kItemGone);
  RevealCommand c = RevealCommandFor(p);
  TRY_STATUS(app.sys.shell->Start(c.program, c.args));
  return Json(nullptr);
}

Result<Json> MarkWelcomed(App& app, const Json&) {
  TRY_STATUS(app.state->MarkWelcomed());
  return Json(nullptr);
}

Result<Json> ListStartup(App& app, const Json&) { return startup::ToJson(TRY(startup::List(app.sys))); }

Result<Json> SetStartupEnabled(App& app, const Json& args) {
  TRY_STATUS(startup::SetEnabled(app.sys, args[0].get<std::string>(), args[1].get<bool>()));
  return Json(nullptr);
}

Result<Json> ListApps(App& app, const Json&) { return ListOrNull(oldver::ListApps(app.sys)); }
Result<Json> ScanOldVersions(App& app, const Json&) { return ListOrNull(oldver::Scan(app.sys)); }
Result<Json> UninstallApp(App& app, const Json& args) {
  TRY_STATUS(oldver::UninstallApp(app.sys, args[0].get<std::string>()));
  return Json(nullptr);
}
Result<Json> UninstallOldVersion(App& app, const Json& args) {
  TRY_STATUS(oldver::Uninstall(app.sys, args[0].get<std::string>()));
  return Json(nullptr);
}

constexpr bool kGated = true;
constexpr bool kOpen = false;

std::vector<Operation> MakeTable() {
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
      {"GetHealth", kGated, {}, GetHealth},
      {"GetOverview", kGated, {}, GetOverview},
      {"GetPrefs", kOpen, {}, GetPrefs},
      {"GetStorageSuggestions", kGated, {{A::String, "drive"}}, GetStorageSuggestions},
      {"InstallDriverUpdates", kGated, {{A::StringList, "update identifiers"}}, InstallDriverUpdates},
      {"IsAdmin", kOpen, {}, IsAdmin},
      {"KillProcess", kGated, {{A::Int32, "process identifier"}, {A::String, "process name"}}, KillProcess},
      {"LargestFiles", kGated, {{A::String, "folder path"}}, LargestFiles},
      {"ListApps", kGated, {}, ListApps},
      {"ListDrivers", kGated, {}, ListDrivers},
      {"ListProcesses", kGated, {}, ListProcesses},
      {"ListStartup", kGated, {}, ListStartup},
      {"Login", kOpen, {}, Login},
      {"Logout", kOpen, {}, Logout},
      {"MarkWelcomed", kOpen, {}, MarkWelcomed},
      {"MoveInstall", kGated, {{A::String, "program folder path"}, {A::String, "destination drive"}}, MoveInstall},
      {"MoveInstallBack", kGated, {{A::String, "program folder path"}}, MoveInstallBack},
      {"NetworkMetered", kOpen, {}, NetworkMetered},
      {"OpenDownloadPage", kOpen, {}, OpenDownloadPage},
      {"OpenFolder", kOpen, {{A::String, "folder name"}}, OpenFolder},
      {"OtherAccount", kOpen, {}, OtherAccount},
      {"RevealInExplorer", kGated, {{A::String, "path"}}, RevealInExplorer},
      {"RunCleanup", kGated, {{A::StringList, "target identifiers"}}, RunCleanup},
      {"RunSetup", kGated, {{A::String, "action"}}, RunSetup},
      {"ScanCleanup", kGated, {}, ScanCleanup},
      {"ScanInstalls", kGated, {}, ScanInstalls},
      {"ScanLeftovers", kGated, {}, ScanLeftovers},
      {"ScanOldVersions", kGated, {}, ScanOldVersions},
      {"SetReminderDays", kOpen, {{A::Int, "days"}}, SetReminderDays},
      {"SetStartupEnabled", kGated, {{A::String, "item identifier"}, {A::Bool, "enabled"}}, SetStartupEnabled},
      {"StartDriverScan", kGated, {{A::Bool, "force"}}, StartDriverScan},
      {"UninstallApp", kGated, {{A::String, "program identifier"}}, UninstallApp},
      {"UninstallOldVersion", kGated, {{A::String, "program identifier"}}, UninstallOldVersion},
  };
  return t;
}

const char* Describe(Arg a) {
  switch (a) {
    case Arg::String: return "a string";
    case Arg::Int32: return "a whole number that fits in 32 bits";
    case Arg::Int: return "a whole number";
    case Arg::Bool: return "true or false";
    case Arg::StringList: return "a list of strings";
  }
  return "";
}

bool IsWhole(const Json& v, std::int64_t lo, std::int64_t hi) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    return n >= lo && n <= hi;
  }
  return false;
}

// System calls stop a string at its first NUL, so such a path or name would
// name something other than what was asked for.
bool HoldsNul(const Json& v) { return v.get_ref<const std::string&>().find('\0') != std::string::npos; }

bool Matches(Arg a, const Json& v) {
  switch (a) {
    case Arg::String: return v.is_string();
    case Arg::Int32: return IsWhole(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case Arg::Int: return IsWhole(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    case Arg::Bool: return v.is_boolean();
    case Arg::StringList:
      return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
  }
  return false;
}

}  // namespace

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> kTable = MakeTable();
  return kTable;
}

const Operation* FindOperation(std::string_view name) {
  const auto& t = Operations();
  auto it = std::find_if(t.begin(), t.end(), [&](const Operation& op) { return op.name == name; });
  return it == t.end() ? nullptr : &*it;
}

Status CheckArguments(const Operation& op, const Json& args) {
  std::string name(op.name);
  if (!args.is_array()) return UsageError(Strf("%s: the arguments must be a JSON list", name.c_str()));
  if (args.size() != op.params.size()) {
    std::string want;
    for (const auto& p : op.params) want += (want.empty() ? "" : ", ") + std::string(p.name);
    return UsageError(Strf("%s takes %zu argument%s%s%s%s, got %zu", name.c_str(), op.params.size(),
                     op.params.size() == 1 ? "" : "s", want.empty() ? "" : " (", want.c_str(), want.empty() ? "" : ")",
                     args.size()));
  }
  for (std::size_t i = 0; i < op.params.size(); ++i) {
    std::string param(op.params[i].name);
    if (!Matches(op.params[i].type, args[i]))
      return UsageError(Strf("%s: argument %zu (%s) must be %s", name.c_str(), i + 1, param.c_str(),
                             Describe(op.params[i].type)));
    bool nul = args[i].is_string() ? HoldsNul(args[i])
                                   : args[i].is_array() && std::any_of(args[i].begin(), args[i].end(), HoldsNul);
    if (nul)
      return UsageError(Strf("%s: argument %zu (%s) must not hold a NUL character", name.c_str(), i + 1, param.c_str()));
  }
  return {};
}

Result<Json> Invoke(App& app, const Operation& op, const Json& args) {
  TRY_STATUS(CheckArguments(op, args));
  if (op.gated) TRY_STATUS(Guard(app));
  // Whatever an operation throws ends this call, never the program.
  try {
    return op.run(app, args);
  } catch (const std::exception& e) {
    return Fail(Strf("%s failed: %s", std::string(op.name).c_str(), e.what()));
  } catch (...) {
    return Fail(std::string(op.name) + " failed");
  }
}

Result<Json> Call(App& app, std::string_view name, const Json& args) {
  const Operation* op = FindOperation(name);
  if (!op) return UsageError(Strf("unknown operation %s", Quote(name).c_str()));
  return Invoke(app, *op, args);
}

}  // namespace vk
