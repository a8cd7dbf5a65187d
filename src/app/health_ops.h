#pragma once
// The health report operation of App.
#include "app/app.h"
#include "health/health.h"

namespace vk {

// The health report from a fresh snapshot and the given restart flag and startup counts.
Result<health::Report> HealthReport(App& app, bool restart_pending, const Result<health::StartupCounts>& startup);

Result<Json> GetHealth(App& app);

}  // namespace vk
