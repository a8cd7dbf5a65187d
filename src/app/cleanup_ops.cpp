#include "app/cleanup_ops.h"

#include "cleanup/cleanup.h"
#include "elevation/elevation.h"
#include "platform/clock.h"
#include "state/state.h"

namespace vk {

Result<json> ScanCleanup(App& app, const json&) {
  return cleanup::to_json(cleanup::Scan(app.sys, elevation::IsAdmin()));
}

Result<json> RunCleanup(App& app, const json& args) {
  auto results = cleanup::Clean(app.sys, args[0].get<std::vector<std::string>>(), elevation::IsAdmin());
  for (const auto& r : results) {
    if (!r.error.empty()) continue;
    (void)app.state->MarkTidy(app.sys.clock->now());  // a failed write is not reported
    break;
  }
  return cleanup::to_json(results);
}

}  // namespace vk
