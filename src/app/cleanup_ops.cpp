#include <optional>
#include <string>
#include <vector>

#include "app/binder.h"
#include "app/operations.h"
#include "cleanup/cleanup.h"
#include "platform/clock.h"
#include "state/state.h"

namespace vk {
namespace {

// Scan of cleanup with whether the process is elevated; kept files left out.
Result<Json> ScanCleanup(App& app) {
  return cleanup::ToJson(cleanup::Scan(app.sys, Elevated(app), app.state->Get().cleanup_keep));
}

// Clean of cleanup; the first result without an error records the last tidy-up.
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

// The files a clean of one target would delete now, a page at a time.
Result<Json> PreviewCleanup(App& app, const std::string& id, const std::optional<Json>& options) {
  auto parsed = TRY(cleanup::ParsePreviewOptions(options.value_or(Json(nullptr))));
  return cleanup::ToJson(
      TRY(cleanup::PreviewTarget(app.sys, id, parsed, Elevated(app), app.state->Get().cleanup_keep)));
}

// The keep list: its entries as texts; an entry checked, then added or removed.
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

}  // namespace

std::vector<Operation> CleanupOperations() {
  return {
      Bind("AddCleanupKeep", kGated, AddCleanupKeep, "entry"),
      Bind("GetCleanupKeep", kGated, GetCleanupKeep),
      Bind("PreviewCleanup", kGated, PreviewCleanup, "target identifier", "options"),
      Bind("RemoveCleanupKeep", kGated, RemoveCleanupKeep, "entry"),
      Bind("RunCleanup", kGated, RunCleanup, "target identifiers"),
      Bind("ScanCleanup", kGated, ScanCleanup),
  };
}

}  // namespace vk
