#include <optional>
#include <string>

#include "app/binder.h"
#include "app/operations.h"
#include "base/text.h"
#include "ntfs/volume_tables.h"
#include "platform/clock.h"
#include "snapshots/snapshots.h"
#include "storage/chooser.h"

namespace vk {

snapshots::Store SnapshotStore(App& app) { return snapshots::Store(*app.sys.files, snapshots::Dir(app.sys)); }

Result<snapshots::Snapshot> SnapshotNow(App& app, const std::string& folder) {
  const Time now = app.sys.clock->Now();
  storage::Tree tree = TRY(storage::AnalyzeTree(*app.tables, folder, 1, now, true));
  // A walk cut short would read as folders emptied.
  if (tree.timed_out)
    return Fail(Strf("the walk of %s took longer than %lld seconds", tree.path.c_str(),
                     static_cast<long long>(storage::kTimeLimit.count())));
  return snapshots::FromTree(tree, now, false);
}

namespace {

Result<Json> TakeSnapshot(App& app, const std::string& folder) {
  return snapshots::ToJson(TRY(SnapshotStore(app).Save(TRY(SnapshotNow(app, folder)))));
}

Result<Json> ListSnapshots(App& app) { return snapshots::ToJson(SnapshotStore(app).List()); }

Status DeleteSnapshot(App& app, const std::string& id) { return SnapshotStore(app).Delete(id); }

// With one id, the snapshot beside its folder as it is now, walked afresh and not stored.
Result<Json> CompareSnapshots(App& app, const std::string& id, const std::optional<std::string>& other) {
  snapshots::Store store = SnapshotStore(app);
  snapshots::Snapshot older = TRY(store.Load(id));
  snapshots::Snapshot newer = other ? TRY(store.Load(*other)) : TRY(SnapshotNow(app, older.path));
  return snapshots::ToJson(TRY(snapshots::Compare(older, newer)));
}

}  // namespace

std::vector<Operation> SnapshotsOperations() {
  return {
      Bind("CompareSnapshots", kGated, CompareSnapshots, "snapshot id", "other snapshot id"),
      Bind("DeleteSnapshot", kGated, DeleteSnapshot, "snapshot id"),
      Bind("ListSnapshots", kGated, ListSnapshots),
      Bind("TakeSnapshot", kGated, TakeSnapshot, "folder path"),
  };
}

}  // namespace vk
