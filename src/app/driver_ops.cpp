#include "app/driver_ops.h"

#include <thread>

#include "drivers/drivers.h"
#include "platform/clock.h"

namespace vk {
namespace {

std::int64_t NowMs(const App& app) { return app.sys.clock->Now().UnixNanos() / 1'000'000; }

}  // namespace

Result<Json> ListDrivers(App& app, const Json&) { return drivers::ToJson(TRY(drivers::ListInstalled(app.sys))); }

Result<Json> StartDriverScan(App& app, const Json& args) {
  if (!app.scan->Begin(args[0].get<bool>(), NowMs(app))) return ToJson(app.scan->Snapshot());
  // Taken before the worker starts, so the answer shows the search running even when it fails at once.
  DriverScanState started = app.scan->Snapshot();
  // Not awaited: a search may take minutes, and a hanging one must not hold up the program's end.
  // So the worker holds what it uses itself (the adapters outlive App) and
  // never reaches into an App that may be gone.
  std::thread([sys = app.sys, scan = app.scan] {
    auto found = drivers::SearchUpdates(sys);
    scan->Finish(found, sys.clock->Now().UnixNanos() / 1'000'000);
  }).detach();
  return ToJson(started);
}

Result<Json> GetDriverScanState(App& app, const Json&) { return ToJson(app.scan->Snapshot()); }

Result<Json> InstallDrivers(App& app, const std::vector<std::string>& ids, bool is_admin) {
  if (!is_admin) return Fail(kDriversNeedAdmin);
  auto done = drivers::InstallUpdates(app.sys, ids, [&app](const drivers::Progress& p) {
    if (app.ctx.emit) app.ctx.emit("drivers:progress", drivers::ToJson(p));
  });
  app.scan->Remove(done.result.installed);
  if (!done.status) return Fail(done.status.error());
  return drivers::ToJson(done.result);
}

Result<Json> InstallDriverUpdates(App& app, const Json& args) {
  return InstallDrivers(app, args[0].get<std::vector<std::string>>(), Elevated(app));
}

Result<Json> NetworkMetered(App& app, const Json&) { return Json(drivers::OnMeteredConnection(app.sys)); }

}  // namespace vk
