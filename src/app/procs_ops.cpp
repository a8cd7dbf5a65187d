#include "app/procs_ops.h"

#include "procs/procs.h"

namespace vk {

Result<Json> ListProcesses(App& app) {
  if (!app.sys.processes) return Fail(kNotBuilt);
  return procs::ToJson(TRY(app.procs->List()));
}

Status KillProcess(App& app, std::int32_t pid, const std::string& name) {
  if (!app.sys.processes) return Fail(kNotBuilt);
  return app.procs->Kill(pid, name);
}

}  // namespace vk
