#pragma once
// The system-status operations of App: overview, account, processes, health.
#include "app/app.h"
#include "app/hints.h"
#include "health/health.h"

namespace vk {

// The startup counts the hints and the health report use, or the startup listing's error.
Result<health::StartupCounts> StartupCounts(App& app);

// The hints for a snapshot, asking the startup list, the account and the elevation now.
std::vector<Hint> Hints(App& app, const overview::Snapshot& snapshot);

// The health report from a fresh snapshot and the given restart flag and startup counts.
Result<health::Report> HealthReport(App& app, bool restart_pending, const Result<health::StartupCounts>& startup);

Result<Json> GetOverview(App& app, const Json& args);
Result<Json> OtherAccount(App& app, const Json& args);
Result<Json> ListProcesses(App& app, const Json& args);
Result<Json> KillProcess(App& app, const Json& args);
Result<Json> GetHealth(App& app, const Json& args);

}  // namespace vk
