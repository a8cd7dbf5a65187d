#pragma once
// The operations of App that hand over to drivers, and the driver-scan state's worker.
#include <string>
#include <vector>

#include "app/app.h"

namespace vk {

Result<json> ListDrivers(App& app, const json& args);
// Starts a search on a worker of its own when one is due; answers the state.
Result<json> StartDriverScan(App& app, const json& args);
Result<json> GetDriverScanState(App& app, const json& args);
Result<json> InstallDriverUpdates(App& app, const json& args);
Result<json> NetworkMetered(App& app, const json& args);

// InstallDriverUpdates with the elevation answer given.
Result<json> InstallDrivers(App& app, const std::vector<std::string>& ids, bool is_admin);

inline constexpr const char* kDriversNeedAdmin =
    "installing drivers needs admin rights; start the app with \u201cRun as administrator\u201d";

}  // namespace vk
