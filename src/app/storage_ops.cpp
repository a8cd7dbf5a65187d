#include <cstdint>
#include <optional>
#include <string>

#include "app/binder.h"
#include "app/operations.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "ntfs/volume_tables.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/volumes.h"
#include "snapshots/snapshots.h"
#include "storage/chooser.h"
#include "storage/storage.h"

namespace vk {
namespace {

Result<Json> AnalyzeFolder(App& app, const std::string& folder) {
  return storage::ToJson(TRY(storage::Analyze(*app.tables, folder)));
}

// `days`, when given, keeps only files not changed for that many days.
Result<Json> LargestFiles(App& app, const std::string& folder, std::optional<std::int64_t> days) {
  std::optional<Time> before;
  if (days) {
    if (*days < 0 || *days > 36'500) return Fail("days must be between 0 and 36500");
    before = Time::FromUnixNanos(app.sys.clock->Now().UnixNanos() - *days * 86'400'000'000'000);
  }
  return storage::ToJson(TRY(storage::LargestFiles(*app.tables, folder, storage::kDefaultLargest, before)));
}

// Whether the folder is the root of its drive.
bool IsDriveRoot(App& app, const std::string& folder) {
  if (!app.sys.volumes) return false;
  const std::string clean = path::Clean(folder);
  const std::string root = app.sys.volumes->Root(app.sys.volumes->VolumeName(clean));
  return !root.empty() && path::Clean(root) == clean;
}

// The folder as a tree with its file types; options: {"depth": 1..6,
// "snapshot": true}. With snapshot, a drive's root whose last automatic
// snapshot is a day old gets a new one from this same walk.
Result<JsonText> AnalyzeTree(App& app, const std::string& folder, const std::optional<Json>& options) {
  int depth = storage::kDefaultTreeDepth;
  bool snapshot = false;
  if (options && !options->is_null()) {
    if (!options->is_object()) return Fail("the options must be an object");
    for (auto it = options->begin(); it != options->end(); ++it) {
      const Json& v = it.value();
      if (it.key() == "snapshot") {
        if (!v.is_boolean()) return Fail("option snapshot must be true or false");
        snapshot = v.get<bool>();
        continue;
      }
      if (it.key() != "depth") return Fail(Strf("unknown option %s", Quote(it.key()).c_str()));
      if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > storage::kMaxTreeDepth)
        return Fail(Strf("option depth must be between 1 and %d", storage::kMaxTreeDepth));
      depth = v.get<int>();
    }
  }
  Time now = app.sys.clock->Now();
  const snapshots::Store store = SnapshotStore(app);
  const bool due = snapshot && IsDriveRoot(app, folder) && store.Due(path::Clean(folder), now);
  storage::Tree tree = TRY(storage::AnalyzeTree(*app.tables, folder, depth, now, due));
  // The tree answers whatever becomes of the snapshot, which is saved before
  // the text is written so that the two are never held at once.
  Json taken(nullptr);
  if (due && !tree.timed_out)
    if (auto saved = store.Save(snapshots::FromTree(tree, now, true))) taken = saved->id;
  JsonText answer = storage::ToJsonText(tree);
  if (snapshot) AddMember(answer, "snapshot", taken);
  return answer;
}

// Opens the file manager at the item, which must be named by a full path.
Status RevealInExplorer(App& app, const std::string& path) {
  std::string p = path::Clean(path);
  // A relative path would be taken from wherever the program was started.
  if (!path::IsAbs(p)) return Fail("choose a full path");
  if (!app.sys.files->Lstat(p)) return Fail(kItemGone);
  RevealCommand c = RevealCommandFor(p);
  return app.sys.shell->Start(c.program, c.args);
}

}  // namespace

std::vector<Operation> StorageOperations() {
  return {
      Bind("AnalyzeFolder", kGated, AnalyzeFolder, "folder path"),
      Bind("AnalyzeTree", kGated, AnalyzeTree, "folder path", "options"),
      Bind("LargestFiles", kGated, LargestFiles, "folder path", "days unchanged"),
      Bind("RevealInExplorer", kGated, RevealInExplorer, "path"),
  };
}

}  // namespace vk
