// Copies in a drive's "Moved Programs" folder that nothing points to or
// names. A folder is matched by its identity, never by how its path is
// spelled: another spelling of a folder in use never passes for a leftover.
#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/sysinfo.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

struct Found {
  Leftover leftover;
  FileId id;
};

// The leftovers of every drive as they are now, without recovering first.
std::vector<Found> Find(Context& ctx) {
  Files& files = *ctx.sys.files;
  // A folder a record or a marker names may be the only whole copy: never offered.
  const Protected guarded = ProtectedFolders(ctx);
  std::vector<Found> out;
  for (const auto& hold : HoldFolders(ctx)) {
    auto entries = files.List(hold);
    if (!entries) continue;
    for (const auto& e : *entries) {
      if (!e.dir || e.link || e.name == kMarkerFolder) continue;
      std::string p = path::Join({hold, e.name});
      auto id = files.Identity(p);
      if (!id || guarded.ids.contains(*id) || guarded.words.contains(Lower(p))) continue;
      out.push_back(Found{Leftover{p, ctx.sys.volumes->VolumeName(p), DirStats(files, p).bytes}, *id});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Found& a, const Found& b) { return a.leftover.size > b.leftover.size; });
  return out;
}

bool AnyIs(Context& ctx, const std::vector<std::string>& paths, const FileId& id) {
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
    auto other = ctx.sys.files->Identity(p);
    return other && *other == id;
  });
}

}  // namespace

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
  std::vector<Leftover> out;
  for (auto& f : Find(ctx)) out.push_back(std::move(f.leftover));
  return out;
}

Status DeleteLeftover(Context& ctx, const std::string& path_in) {
  auto lock = TRY(TryMoveLock(ctx));
  if (!lock.Held()) return Fail(kBusy);
  RecoverHeld(ctx);
  Files& files = *ctx.sys.files;
  const std::string folder = path::Clean(path_in);
  if (!IEquals(path::Base(path::Dir(folder)), kMovedPrograms)) return Fail("that isn't a leftover copy");
  auto info = files.Lstat(folder);
  auto id = files.Identity(folder);
  if (!info || !info->dir || info->link || !id) return Fail("that folder no longer exists");

  std::vector<std::string> linked, marked;
  for (const auto& i : Enumerate(ctx))
    if (!i.moved_to.empty()) linked.push_back(i.moved_to);
  for (const auto& hold : HoldFolders(ctx))
    for (auto& p : MarkedFolders(ctx, hold)) marked.push_back(std::move(p));
  if (AnyIs(ctx, linked, *id)) return Fail("an installed program still uses that folder");
  if (AnyIs(ctx, JournaledFolders(ctx), *id)) return Fail(kJournaled);
  // A marker speaks for a program of any account of this machine.
  if (AnyIs(ctx, marked, *id)) return Fail("an installed program still uses that folder");

  // Only what the list offers, by identity, and under the name the list gives it.
  const auto found = Find(ctx);
  auto it = std::find_if(found.begin(), found.end(), [&](const Found& f) { return f.id == *id; });
  if (it == found.end()) return Fail("that isn't a leftover copy");
  const std::string& target = it->leftover.path;
  if (auto running = RunningFrom(ctx, target); !running.empty()) return Fail(CloseThese(running));
  // The same folder still, right before it goes.
  if (auto now = files.Identity(target); !now || *now != *id) return Fail("that folder no longer exists");
  if (auto removed = files.RemoveAll(target); !removed)
    return Fail(Wrap("couldn't delete everything", removed.error()));
  (void)files.Remove(path::Dir(target));  // only an empty folder goes
  return {};
}

}  // namespace vk::mover
