#include "app/cleanup_ops.h"

#include "cleanup/cleanup.h"
#include "platform/clock.h"
#include "state/state.h"

namespace vk {

Result<Json> ScanCleanup(App& app) {
  return cleanup::ToJson(cleanup::Scan(app.sys, Elevated(app), app.state->Get().cleanup_keep));
}

Result<Json> RunCleanup(App& app, const std::vector<std::string>& ids) {
  auto lasting = app.lasting.Begin();  // closing the window does not cut a cleanup
  auto results = cleanup::Clean(app.sys, ids, Elevated(app), app.state->Get().cleanup_keep);
  for (const auto& r : results) {
    if (!r.error.empty()) continue;
    (void)app.state->MarkTidy(app.sys.clock->Now());  // a failed write is not reported
    break;
  }
  return cleanup::ToJson(results);
}

Result<Json> PreviewCleanup(App& app, const std::string& id, const std::optional<Json>& options) {
  auto parsed = TRY(cleanup::ParsePreviewOptions(options.value_or(Json(nullptr))));
  return cleanup::ToJson(
      TRY(cleanup::PreviewTarget(app.sys, id, parsed, Elevated(app), app.state->Get().cleanup_keep)));
}

Result<Json> GetCleanupKeep(App& app) { return Json(app.state->Get().cleanup_keep); }

Status AddCleanupKeep(App& app, const std::string& entry) {
  std::string checked = TRY(cleanup::CheckKeepEntry(entry, cleanup::TargetIds(app.sys)));
  return app.state->AddCleanupKeep(checked);
}

Status RemoveCleanupKeep(App& app, const std::string& entry) {
  // An entry is removed as it was stored: a path is stored cleaned.
  auto checked = cleanup::CheckKeepEntry(entry, cleanup::TargetIds(app.sys));
  TRY_STATUS(app.state->RemoveCleanupKeep(entry));
  if (checked && *checked != entry) return app.state->RemoveCleanupKeep(*checked);
  return {};
}

}  // namespace vk
