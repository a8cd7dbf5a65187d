#include "app/cleanup_ops.h"

#include "cleanup/cleanup.h"
#include "platform/clock.h"
#include "state/state.h"

namespace vk {

Result<Json> ScanCleanup(App& app) { return cleanup::ToJson(cleanup::Scan(app.sys, Elevated(app))); }

Result<Json> RunCleanup(App& app, const std::vector<std::string>& ids) {
  auto results = cleanup::Clean(app.sys, ids, Elevated(app));
  for (const auto& r : results) {
    if (!r.error.empty()) continue;
    (void)app.state->MarkTidy(app.sys.clock->Now());  // a failed write is not reported
    break;
  }
  return cleanup::ToJson(results);
}

}  // namespace vk
