#pragma once
// The system-status operations of App: overview, account, processes, health.
#include "app/app.h"
#include "app/hints.h"
#include "health/health.h"

namespace vk {

// The startup counts the hints and the health report use, or the startup listing's error.
Result<health::StartupCounts> startup_counts(App& app);

// The hints for a snapshot, asking the startup list, the account and the elevation now.
std::vector<Hint> hints(App& app, const overview::Snapshot& snapshot);

// The health report from a fresh snapshot and the given restart flag and startup counts.
Result<health::Report> health_report(App& app, bool restart_pending, const Result<health::StartupCounts>& startup);

Result<json> get_overview(App& app, const json& args);
Result<json> other_account(App& app, const json& args);
Result<json> list_processes(App& app, const json& args);
Result<json> kill_process(App& app, const json& args);
Result<json> get_health(App& app, const json& args);

}  // namespace vk
