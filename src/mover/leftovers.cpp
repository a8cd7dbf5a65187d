// Copies in a drive's "Moved Programs" folder that no junction points to.
#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/sysinfo.h"
#include "platform/volumes.h"

namespace vk::mover {

Json ToJson(const Leftover& l) { return {{"path", l.path}, {"drive", l.drive}, {"size", l.size}}; }

std::vector<std::string> HoldFolders(Context& ctx) {
  std::vector<std::string> out;
  if (!ctx.sys.sysinfo) return out;
  for (const auto& d : ctx.sys.sysinfo->Drives().drives) {
    std::string root = ctx.sys.volumes->Root(d.mount);
    if (!root.empty()) out.push_back(path::Join({root, kMovedPrograms}));
  }
  return out;
}

std::vector<Leftover> Leftovers(Context& ctx) {
  Recover(ctx);
  Files& files = *ctx.sys.files;
  // A folder a move under way names may be the only whole copy: never offered.
  std::set<std::string> targets = LinkedTargets(ctx);
  targets.merge(JournaledFolders(ctx));
  std::vector<Leftover> out;
  for (const auto& hold : HoldFolders(ctx)) {
    auto entries = files.List(hold);
    if (!entries) continue;
    for (const auto& e : *entries) {
      if (!e.dir || e.link) continue;
      std::string p = path::Join({hold, e.name});
      if (targets.contains(Lower(p))) continue;
      out.push_back(Leftover{p, ctx.sys.volumes->VolumeName(p), DirStats(files, p).bytes});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Leftover& a, const Leftover& b) { return a.size > b.size; });
  return out;
}

Status DeleteLeftover(Context& ctx, const std::string& path_in) {
  auto lock = TRY(TryMoveLock(ctx));
  if (!lock.Held()) return Fail(kBusy);
  RecoverHeld(ctx);
  Files& files = *ctx.sys.files;
  const std::string folder = path::Clean(path_in);
  const std::string parent = path::Dir(folder);
  // Only a folder of a drive's own "Moved Programs" folder, as the scan lists them.
  std::string root = ctx.sys.volumes->Root(ctx.sys.volumes->VolumeName(folder));
  if (!IEquals(path::Base(parent), kMovedPrograms) || root.empty() ||
      Lower(path::Dir(parent)) != Lower(path::Clean(root)))
    return Fail("that isn't a leftover copy");
  auto info = files.Lstat(folder);
  if (!info || !info->dir || info->link) return Fail("that folder no longer exists");
  if (LinkedTargets(ctx).contains(Lower(folder))) return Fail("an installed program still uses that folder");
  if (JournaledFolders(ctx).contains(Lower(folder))) return Fail(kJournaled);
  if (auto running = RunningFrom(ctx, folder); !running.empty()) return Fail(CloseThese(running));
  if (auto removed = files.RemoveAll(folder); !removed)
    return Fail(Wrap("couldn't delete everything", removed.error()));
  (void)files.Remove(parent);  // only an empty folder goes
  return {};
}

}  // namespace vk::mover
