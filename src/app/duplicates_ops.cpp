#include <optional>
#include <string>
#include <vector>

#include "app/binder.h"
#include "app/operations.h"
#include "duplicates/duplicates.h"
#include "ntfs/volume_tables.h"

namespace vk {
namespace {

// The groups of copies below the folder, with progress as events. A new
// search stops the one before it, which then answers what it had confirmed.
Result<Json> FindDuplicates(App& app, const std::string& folder, const std::optional<Json>& options) {
  duplicates::Searching how;
  how.options = TRY(duplicates::ParseOptions(options.value_or(Json(nullptr))));
  const duplicates::Excluded excluded = duplicates::ProgramFolders(app.sys);
  how.excluded = &excluded;
  how.progress = [&app](const duplicates::Progress& p) {
    if (app.ctx.emit) app.ctx.emit("duplicates:progress", duplicates::ToJson(p));
  };
  how.stop = app.duplicates->Begin();
  return duplicates::ToJson(TRY(duplicates::Find(*app.tables, folder, how)));
}

Status CancelDuplicates(App& app) {
  app.duplicates->Cancel();
  return {};
}

// The copies given up go to the Recycle Bin, each only once proven a copy of the one kept.
Result<Json> RecycleDuplicates(App& app, const std::string& keep, const std::vector<std::string>& remove) {
  auto lasting = app.lasting.Begin();  // closing the window does not cut it short
  return duplicates::ToJson(
      TRY(duplicates::Recycle(*app.sys.files, app.sys.recycle_bin, keep, remove, duplicates::ProgramFolders(app.sys))));
}

}  // namespace

std::vector<Operation> DuplicatesOperations() {
  return {
      Bind("CancelDuplicates", kGated, CancelDuplicates),
      Bind("FindDuplicates", kGated, FindDuplicates, "folder path", "options"),
      Bind("RecycleDuplicates", kGated, RecycleDuplicates, "kept copy", "copies to recycle"),
  };
}

}  // namespace vk
