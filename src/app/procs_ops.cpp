#include <cstdint>
#include <string>

#include "app/binder.h"
#include "app/operations.h"
#include "procs/procs.h"

namespace vk {
namespace {

Result<Json> ListProcesses(App& app) {
  if (!app.sys.processes) return Fail(kNotBuilt);
  return procs::ToJson(TRY(app.procs->List()));
}

// Ends the process only while it still has the name the page showed.
Status KillProcess(App& app, std::int32_t pid, const std::string& name) {
  if (!app.sys.processes) return Fail(kNotBuilt);
  return app.procs->Kill(pid, name);
}

}  // namespace

std::vector<Operation> ProcsOperations() {
  return {
      Bind("KillProcess", kGated, KillProcess, "process identifier", "process name"),
      Bind("ListProcesses", kGated, ListProcesses),
  };
}

}  // namespace vk
