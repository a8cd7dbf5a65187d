#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/binder.h"
#include "app/operations.h"
#include "drivers/drivers.h"
#include "drivers/scan.h"
#include "platform/clock.h"

namespace vk {
namespace {

constexpr const char* kScanNotStarted = "couldn't start the driver search";
constexpr const char* kDriversNeedAdmin =
    "installing drivers needs admin rights; start the app with \u201cRun as administrator\u201d";

std::int64_t NowMs(const App& app) { return app.sys.clock->Now().UnixNanos() / 1'000'000; }

Result<Json> ListDrivers(App& app) { return drivers::ToJson(TRY(drivers::ListInstalled(app.sys))); }

Status StartDetached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    return Fail(e.what(), static_cast<std::uint32_t>(e.code().value()));
  }
  return {};
}

// Starts a search on a worker of its own when one is due; answers the state.
Result<Json> StartDriverScan(App& app, bool force) { return StartDriverScanWith(app, force, StartDetached); }

Result<Json> GetDriverScanState(App& app) { return ToJson(app.scan->Snapshot()); }

Result<Json> InstallDriverUpdates(App& app, const std::vector<std::string>& ids) {
  return InstallDrivers(app, ids, Elevated(app));
}

Result<Json> NetworkMetered(App& app) { return Json(drivers::OnMeteredConnection(app.sys)); }

}  // namespace

Result<Json> StartDriverScanWith(App& app, bool force, const WorkerStart& start) {
  if (!app.scan->Begin(force, NowMs(app))) return ToJson(app.scan->Snapshot());
  // Taken before the worker starts, so the answer shows the search running even when it fails at once.
  drivers::DriverScanState started = app.scan->Snapshot();
  // Not awaited: a search may take minutes, and a hanging one must not hold up the program's end.
  // So the worker holds what it uses itself (the adapters outlive App) and
  // never reaches into an App that may be gone.
  auto launched = start([sys = app.sys, scan = app.scan] {
    auto found = drivers::SearchUpdates(sys);
    scan->Finish(found, sys.clock->Now().UnixNanos() / 1'000'000);
  });
  if (!launched) {
    // Nobody else would ever leave `checking`.
    app.scan->Finish(Fail(Wrap(kScanNotStarted, launched.error())), NowMs(app));
    return ToJson(app.scan->Snapshot());
  }
  return ToJson(started);
}

Result<Json> InstallDrivers(App& app, const std::vector<std::string>& ids, bool is_admin) {
  if (!is_admin) return Fail(kDriversNeedAdmin);
  auto done = drivers::InstallUpdates(app.sys, ids, [&app](const drivers::Progress& p) {
    if (app.ctx.emit) app.ctx.emit("drivers:progress", drivers::ToJson(p));
  });
  app.scan->Remove(done.result.installed);
  if (!done.status) return Fail(done.status.error());
  return drivers::ToJson(done.result);
}

std::vector<Operation> DriversOperations() {
  return {
      Bind("DriverScanState", kGated, GetDriverScanState),
      Bind("InstallDriverUpdates", kGated, InstallDriverUpdates, "update identifiers"),
      Bind("ListDrivers", kGated, ListDrivers),
      Bind("NetworkMetered", kOpen, NetworkMetered),
      Bind("StartDriverScan", kGated, StartDriverScan, "force"),
  };
}

}  // namespace vk
