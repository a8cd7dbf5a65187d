#include "app/driver_ops.h"

#include <thread>

#include "drivers/drivers.h"
#include "elevation/elevation.h"
#include "platform/clock.h"

namespace vk {
namespace {

std::int64_t NowMs(const App& app) { return app.sys.clock->now().unix_nanos() / 1'000'000; }

}  // namespace

Result<json> ListDrivers(App& app, const json&) { return drivers::ToJson(TRY(drivers::ListInstalled(app.sys))); }

Result<json> StartDriverScan(App& app, const json& args) {
  if (app.scan.Begin(args[0].get<bool>(), NowMs(app))) {
    // Not awaited: a search may take minutes, and a hanging one must not hold up the program's end.
    std::thread([&app] {
      auto found = drivers::SearchUpdates(app.sys);
      app.scan.Finish(found, NowMs(app));
    }).detach();
  }
  return ToJson(app.scan.Snapshot());
}

Result<json> GetDriverScanState(App& app, const json&) { return ToJson(app.scan.Snapshot()); }

Result<json> InstallDrivers(App& app, const std::vector<std::string>& ids, bool is_admin) {
  if (!is_admin) return fail(kDriversNeedAdmin);
  auto done = drivers::InstallUpdates(app.sys, ids, [&app](const drivers::Progress& p) {
    if (app.ctx.emit) app.ctx.emit("drivers:progress", drivers::ToJson(p));
  });
  app.scan.Remove(done.result.installed);
  if (!done.status) return fail(done.status.error());
  return drivers::ToJson(done.result);
}

Result<json> InstallDriverUpdates(App& app, const json& args) {
  return InstallDrivers(app, args[0].get<std::vector<std::string>>(), elevation::IsAdmin());
}

Result<json> NetworkMetered(App& app, const json&) { return json(drivers::OnMeteredConnection(app.sys)); }

}  // namespace vk
