#pragma once
// The operations of App that hand over to drivers, and the driver-scan state's worker.
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"

namespace vk {

Result<Json> ListDrivers(App& app);
// Starts a search on a worker of its own when one is due; answers the state.
Result<Json> StartDriverScan(App& app, bool force);
Result<Json> GetDriverScanState(App& app);
Result<Json> InstallDriverUpdates(App& app, const std::vector<std::string>& ids);
Result<Json> NetworkMetered(App& app);

// Starts work on a thread of its own that nobody waits for; an error when the
// system has no thread to give.
using WorkerStart = std::function<Status(std::function<void()> work)>;
Status StartDetached(std::function<void()> work);

// StartDriverScan with the way its worker starts given. A worker that cannot
// start ends the search at once with that error.
Result<Json> StartDriverScanWith(App& app, bool force, const WorkerStart& start);

inline constexpr const char* kScanNotStarted = "couldn't start the driver search";

// InstallDriverUpdates with the elevation answer given.
Result<Json> InstallDrivers(App& app, const std::vector<std::string>& ids, bool is_admin);

inline constexpr const char* kDriversNeedAdmin =
    "installing drivers needs admin rights; start the app with \u201cRun as administrator\u201d";

}  // namespace vk
