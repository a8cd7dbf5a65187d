#include "app/status.h"

#include "cleanup/cleanup.h"
#include "elevation/account.h"
#include "elevation/elevation.h"
#include "platform/clock.h"
#include "procs/procs.h"
#include "startup/startup.h"
#include "state/state.h"

namespace vk {

Result<health::StartupCounts> startup_counts(App& app) {
  return health::CountStartup(TRY(startup::List(app.sys)));
}

std::vector<Hint> hints(App& app, const overview::Snapshot& snapshot) {
  HintContext c;
  if (auto counts = startup_counts(app)) c.startup_enabled = counts->enabled;
  c.other_account = elevation::OtherAccount();
  c.is_admin = elevation::IsAdmin();
  return hints(snapshot, c);
}

Result<health::Report> health_report(App& app, bool restart_pending, const Result<health::StartupCounts>& startup) {
  if (!app.sys.sysinfo) return fail(kNotBuilt);
  overview::Snapshot snapshot = TRY(overview::Collect(app.sys));
  health::Inputs in = health::Gather(snapshot, restart_pending, startup, app.state->Get(), app.sys.clock->now());
  return health::Evaluate(in);
}

Result<json> get_overview(App& app, const json&) {
  if (!app.sys.sysinfo) return fail(kNotBuilt);
  OverviewResult r;
  r.system = TRY(overview::Collect(app.sys));
  r.hints = hints(app, r.system);
  return to_json(r);
}

Result<json> other_account(App&, const json&) { return json(elevation::OtherAccount().value_or("")); }

Result<json> list_processes(App& app, const json&) {
  if (!app.sys.processes) return fail(kNotBuilt);
  return procs::to_json(TRY(app.procs->List()));
}

Result<json> kill_process(App& app, const json& args) {
  if (!app.sys.processes) return fail(kNotBuilt);
  TRY_STATUS(app.procs->Kill(args[0].get<std::int32_t>(), args[1].get<std::string>()));
  return json(nullptr);
}

Result<json> get_health(App& app, const json&) {
  bool pending = cleanup::RebootPending(*app.sys.registry);
  return health::to_json(TRY(health_report(app, pending, startup_counts(app))));
}

}  // namespace vk
