#include "app/overview_ops.h"

#include "app/startup_ops.h"
#include "platform/elevation.h"

namespace vk {

std::vector<Hint> Hints(App& app, const overview::Snapshot& snapshot) {
  HintContext c;
  if (auto counts = StartupCounts(app)) c.startup_enabled = counts->enabled;
  c.other_account = app.sys.elevation ? app.sys.elevation->OtherAccount() : std::nullopt;
  c.is_admin = Elevated(app);
  return Hints(snapshot, c);
}

Result<Json> GetOverview(App& app) {
  if (!app.sys.sysinfo) return Fail(kNotBuilt);
  OverviewResult r;
  r.system = TRY(overview::Collect(app.sys));
  r.hints = Hints(app, r.system);
  return ToJson(r);
}

Result<Json> IsAdmin(App& app) { return Json(Elevated(app)); }

Result<Json> OtherAccount(App& app) {
  return Json(app.sys.elevation ? app.sys.elevation->OtherAccount().value_or("") : "");
}

}  // namespace vk
