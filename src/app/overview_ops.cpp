#include <vector>

#include "app/binder.h"
#include "app/operations.h"
#include "health/health.h"
#include "overview/hints.h"
#include "overview/overview.h"
#include "platform/elevation.h"

namespace vk {
namespace {

// The hints for a snapshot, asking the startup list, the account and the elevation now.
std::vector<overview::Hint> Hints(App& app, const overview::Snapshot& snapshot) {
  overview::HintContext c;
  if (auto counts = StartupCounts(app)) c.startup_enabled = counts->enabled;
  c.other_account = app.sys.elevation ? app.sys.elevation->OtherAccount() : std::nullopt;
  c.is_admin = Elevated(app);
  return overview::Hints(snapshot, c);
}

Result<Json> GetOverview(App& app) {
  if (!app.sys.sysinfo) return Fail(kNotBuilt);
  overview::OverviewResult r;
  r.system = TRY(overview::Collect(app.sys));
  r.hints = Hints(app, r.system);
  return ToJson(r);
}

Result<Json> IsAdmin(App& app) { return Json(Elevated(app)); }

Result<Json> OtherAccount(App& app) {
  return Json(app.sys.elevation ? app.sys.elevation->OtherAccount().value_or("") : "");
}

}  // namespace

std::vector<Operation> OverviewOperations() {
  return {
      Bind("GetOverview", kGated, GetOverview),
      Bind("IsAdmin", kOpen, IsAdmin),
      Bind("OtherAccount", kOpen, OtherAccount),
  };
}

}  // namespace vk
