#include "app/binder.h"
#include "app/operations.h"
#include "cleanup/cleanup.h"
#include "health/health.h"
#include "overview/overview.h"
#include "platform/clock.h"
#include "state/state.h"

namespace vk {

Result<health::Report> HealthReport(App& app, bool restart_pending, const Result<health::StartupCounts>& startup) {
  if (!app.sys.sysinfo) return Fail(kNotBuilt);
  overview::Snapshot snapshot = TRY(overview::Collect(app.sys));
  health::Inputs in = health::Gather(snapshot, restart_pending, startup, app.state->Get(), app.sys.clock->Now());
  return health::Evaluate(in);
}

namespace {

Result<Json> GetHealth(App& app) {
  bool pending = cleanup::RebootPending(*app.sys.registry);
  return health::ToJson(TRY(HealthReport(app, pending, StartupCounts(app))));
}

}  // namespace

std::vector<Operation> HealthOperations() { return {Bind("GetHealth", kGated, GetHealth)}; }

}  // namespace vk
