#include <string>

#include "app/binder.h"
#include "app/operations.h"
#include "startup/startup.h"

namespace vk {
namespace {

Result<Json> ListStartup(App& app) { return startup::ToJson(TRY(startup::List(app.sys))); }

Status SetStartupEnabled(App& app, const std::string& id, bool enabled) {
  return startup::SetEnabled(app.sys, id, enabled);
}

}  // namespace

std::vector<Operation> StartupOperations() {
  return {
      Bind("ListStartup", kGated, ListStartup),
      Bind("SetStartupEnabled", kGated, SetStartupEnabled, "item identifier", "enabled"),
  };
}

}  // namespace vk
