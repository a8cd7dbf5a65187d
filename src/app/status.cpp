#include "app/status.h"

#include "cleanup/cleanup.h"
#include "platform/elevation.h"
#include "platform/clock.h"
#include "procs/procs.h"
#include "startup/startup.h"
#include "state/state.h"

namespace vk {

Result<health::StartupCounts> StartupCounts(App& app) {
  return health::CountStartup(TRY(startup::List(app.sys)));
}

std::vector<Hint> Hints(App& app, const overview::Snapshot& snapshot) {
  HintContext c;
  if (auto counts = StartupCounts(app)) c.startup_enabled = counts->enabled;
  c.other_account = app.sys.elevation ? app.sys.elevation->OtherAccount() : std::nullopt;
  c.is_admin = Elevated(app);
  return Hints(snapshot, c);
}

Result<health::Report> HealthReport(App& app, bool restart_pending, const Result<health::StartupCounts>& startup) {
  if (!app.sys.sysinfo) return Fail(kNotBuilt);
  overview::Snapshot snapshot = TRY(overview::Collect(app.sys));
  health::Inputs in = health::Gather(snapshot, restart_pending, startup, app.state->Get(), app.sys.clock->Now());
  return health::Evaluate(in);
}

Result<Json> GetOverview(App& app, const Json&) {
  if (!app.sys.sysinfo) return Fail(kNotBuilt);
  OverviewResult r;
  r.system = TRY(overview::Collect(app.sys));
  r.hints = Hints(app, r.system);
  return ToJson(r);
}

Result<Json> OtherAccount(App& app, const Json&) {
  return Json(app.sys.elevation ? app.sys.elevation->OtherAccount().value_or("") : "");
}

Result<Json> ListProcesses(App& app, const Json&) {
  if (!app.sys.processes) return Fail(kNotBuilt);
  return procs::ToJson(TRY(app.procs->List()));
}

Result<Json> KillProcess(App& app, const Json& args) {
  if (!app.sys.processes) return Fail(kNotBuilt);
  TRY_STATUS(app.procs->Kill(args[0].get<std::int32_t>(), args[1].get<std::string>()));
  return Json(nullptr);
}

Result<Json> GetHealth(App& app, const Json&) {
  bool pending = cleanup::RebootPending(*app.sys.registry);
  return health::ToJson(TRY(HealthReport(app, pending, StartupCounts(app))));
}

}  // namespace vk
