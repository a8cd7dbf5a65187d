#include "advisor/advisor.h"
#include "app/binder.h"
#include "app/operations.h"
#include "base/text.h"
#include "cleanup/cleanup.h"
#include "ntfs/volume_tables.h"
#include "overview/overview.h"
#include "platform/volumes.h"
#include "state/state.h"
#include "storage/chooser.h"

namespace vk {

advisor::Options SuggestionOptions(const std::string& drive, const std::vector<overview::Disk>& disks, bool is_admin) {
  advisor::Options opts{drive, {}, is_admin};
  for (const auto& d : disks) {
    if (!IEquals(d.mount, drive))
      opts.others.push_back({d.mount, d.free});
    else
      opts.drive_size = d.total;
  }
  return opts;
}

namespace {

Result<Json> GetStorageSuggestions(App& app, const std::string& drive) {
  if (!app.sys.sysinfo) return Fail(kNotBuilt);
  // Only the drives: the overview's processor sample would hold the call up by its length.
  std::vector<std::string> warnings;
  advisor::Options opts = SuggestionOptions(drive, overview::Disks(app.sys, warnings), Elevated(app));
  advisor::Sources sources = advisor::NativeSources(app.sys);
  // What the cleanup suggestion promises must leave out what a clean would keep.
  sources.cleanup_scan = [sys = app.sys, keep = app.state->Get().cleanup_keep](bool elevated) {
    return cleanup::Scan(sys, elevated, keep);
  };
  // Folders on the drive are sized from its file table where one serves:
  // one read for the whole call, however often the drive changes meanwhile.
  std::optional<storage::TableView> view;
  if (std::string root = app.sys.volumes ? app.sys.volumes->Root(drive) : ""; !root.empty())
    view = app.tables->TableFor(root);
  sources.size_of = [&app, view](const std::string& path, std::chrono::nanoseconds limit) {
    if (view)
      if (auto info = view->files->Lstat(path); info && info->dir)
        return advisor::SizeSideBySide(*view->files, path, limit);
    return advisor::SizeSideBySide(*app.sys.files, path, limit);
  };
  return advisor::ToJson(advisor::Suggest(sources, opts));
}

}  // namespace

std::vector<Operation> AdvisorOperations() {
  return {Bind("GetStorageSuggestions", kGated, GetStorageSuggestions, "drive")};
}

}  // namespace vk
