#include "app/startup_ops.h"

#include "startup/startup.h"

namespace vk {

Result<Json> ListStartup(App& app) { return startup::ToJson(TRY(startup::List(app.sys))); }

Status SetStartupEnabled(App& app, const std::string& id, bool enabled) {
  return startup::SetEnabled(app.sys, id, enabled);
}

Result<health::StartupCounts> StartupCounts(App& app) { return health::CountStartup(TRY(startup::List(app.sys))); }

}  // namespace vk
