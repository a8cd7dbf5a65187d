// The one rule before anything is deleted: the copy that stays is checked,
// right then, to hold every file of the copy that goes. Whatever a record or
// a crash left behind, no folder goes whose files are not whole elsewhere.
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/files.h"

namespace vk::mover {
namespace {

bool IsRealFolder(Files& files, const std::string& p) {
  auto info = files.Lstat(p);
  return info && info->dir && !info->link;
}

// The path as the system resolves it, in one letter case where the system ignores case.
std::string Resolved(Files& files, const std::string& p) {
  std::string real = files.RealPath(p).value_or(path::Clean(p));
#ifdef _WIN32
  return Lower(real);
#else
  return real;
#endif
}

bool Inside(const std::string& p, const std::string& folder) {
  return p == folder || (p.size() > folder.size() && p.starts_with(folder) && path::IsSeparator(p[folder.size()]));
}

}  // namespace

bool HoldsAllOf(Files& files, const std::string& kept_in, const std::string& going_in) {
  const std::string kept = path::Clean(kept_in);
  const std::string going = path::Clean(going_in);
  auto at_going = files.Lstat(going);
  if (!at_going) return NotFound(at_going.error());
  if (!at_going->dir || at_going->link || !IsRealFolder(files, kept)) return false;
  const std::string a = Resolved(files, kept), b = Resolved(files, going);
  if (Inside(a, b) || Inside(b, a)) return false;
  if (auto ka = files.Identity(kept), kb = files.Identity(going); ka && kb && *ka == *kb) return false;

  bool whole = true;
  std::vector<std::string> rels;  // the files, compared once the walk has listed them
  auto walked = files.Walk(going, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    std::string full = dir;
    JoinName(full, e.name);
    std::string rel = full.size() > going.size() ? full.substr(going.size() + 1) : std::string();
    if (err || rel.empty()) {
      whole = false;
      return WalkStep::Stop;
    }
    if (e.link) {
      auto there = files.Lstat(path::Join({kept, rel}));
      if (!there || !there->link) whole = false;
      return whole ? WalkStep::SkipDir : WalkStep::Stop;
    }
    if (e.dir) return WalkStep::Continue;
    rels.push_back(std::move(rel));
    return WalkStep::Continue;
  });
  if (!walked || !whole) return false;
  for (const auto& rel : rels) {
    const std::string k = path::Join({kept, rel});
    auto there = files.Lstat(k);
    if (!there || !there->regular) return false;
    auto held = files.HoldsContent(k, path::Join({going, rel}));
    if (!held || !*held) return false;
  }
  return true;
}

Status DeleteHeld(Context& ctx, const std::string& kept, const std::string& going) {
  Files& files = *ctx.sys.files;
  if (!HoldsAllOf(files, kept, going))
    return Fail(Strf("%s holds files that %s doesn't, so it was kept", going.c_str(), kept.c_str()));
  return files.RemoveAll(going);
}

bool SameFolder(Context& ctx, const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  Files& files = *ctx.sys.files;
  auto ia = files.Identity(a);
  auto ib = files.Identity(b);
  if (ia && ib) return *ia == *ib;
  return IEquals(path::Clean(a), path::Clean(b));
}

Protected ProtectedFolders(Context& ctx) {
  Files& files = *ctx.sys.files;
  Protected out;
  auto add = [&](const std::string& p) {
    if (auto id = files.Identity(p)) out.ids.insert(*id);
    out.words.insert(Lower(path::Clean(p)));
  };
  for (const auto& i : Enumerate(ctx))
    if (!i.moved_to.empty()) add(i.moved_to);
  for (const auto& p : JournaledFolders(ctx)) add(p);
  for (const auto& hold : HoldFolders(ctx)) {
    add(path::Join({hold, kMarkerFolder}));
    for (const auto& p : MarkedFolders(ctx, hold)) add(p);
  }
  return out;
}

}  // namespace vk::mover
