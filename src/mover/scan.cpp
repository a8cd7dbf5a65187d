// Which installs can be moved: the uninstall registry, the block rules, the
// folder statistics and the processes running from a folder.
#include <algorithm>
#include <map>

#include "base/paths.h"
#include "base/text.h"
#include "base/workers.h"
#include "mover/mover_internal.h"
#include "oldver/oldver.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string Sep() { return std::string(1, path::kSeparator); }

std::string TrimLocation(std::string_view raw) {
  std::string_view loc = TrimSpace(raw);
  while (!loc.empty() && loc.front() == '"') loc.remove_prefix(1);
  while (!loc.empty() && loc.back() == '"') loc.remove_suffix(1);
  return std::string(loc);
}

std::string SelfExe(Context& ctx) {
  if (!ctx.sys.processes) return {};
  auto self = ctx.sys.processes->Open(ctx.sys.processes->Self());
  if (!self) return {};
  return (*self)->Exe().value_or(std::string());
}

}  // namespace

Json ToJson(const Install& i) {
  return {{"name", i.name},     {"publisher", i.publisher}, {"path", i.path},
          {"drive", i.drive},   {"size", i.size},           {"movable", i.movable},
          {"reason", i.reason}, {"movedTo", i.moved_to},    {"broken", i.broken}};
}

std::string IntegratedReason(std::string_view name, std::string_view publisher) {
  std::string text = Lower(std::string(name) + " " + std::string(publisher));
  for (auto k : kIntegratedKeywords)
    if (Contains(text, k)) return "Security, VPN or driver software. Moving it can break protection or hardware";
  return {};
}

std::string BlockReason(Context& ctx, std::string_view path_in, std::string_view publisher, bool system_component) {
  const std::string path(path_in);
  const std::string p = Lower(path);
  const std::string sep = Sep();
  if (system_component) return "System component";

  std::string root = ctx.sys.volumes->Root(ctx.sys.volumes->VolumeName(path));
  std::string parent = path::Dir(path);
  bool at_root = parent == path;
  if (!root.empty()) {
    std::string r = Lower(path::Clean(root));
    at_root = at_root || p == r || Lower(parent) == r;
  }
  if (at_root) return "Drive root. Moving it would move everything on the drive";

  const Env& env = *ctx.sys.env;
  std::string system_root = env.Get("SystemRoot");
  if (!system_root.empty()) {
    std::string s = Lower(path::Clean(system_root));
    if (p == s || p.starts_with(s + sep)) return "Part of Windows";
  }
  if (Contains(p, sep + "windowsapps")) return "Store app, managed by Windows";
  if (Contains(p, sep + "common files") || Contains(p, sep + "package cache"))
    return "Shared component used by other programs";
  if (Contains(Lower(publisher), "microsoft")) return "Managed by Microsoft; moving can break updates";
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "USERPROFILE"}) {
    std::string v = env.Get(name);
    if (!v.empty() && p == Lower(path::Clean(v))) return "Folder shared by many programs";
  }
  std::string self = SelfExe(ctx);
  if (!self.empty() && Lower(self).starts_with(p + sep)) return "This is the running Veskari";
  return {};
}

std::string LinkTarget(Context& ctx, const std::string& link) {
  auto raw = ctx.sys.volumes->ReadLink(link);
  if (!raw || raw->empty()) return {};
  std::string_view t = *raw;
  if (t.starts_with("\\??\\")) t.remove_prefix(4);
  if (t.empty()) return {};
  // A relative symbolic link points from the folder that holds it.
  if (!path::IsAbs(t)) return path::Clean(path::Join({path::Dir(link), t}));
  return path::Clean(t);
}

namespace {

// Every install, and also those a recovery could not finish (by lower-case
// path, with the reason the user reads), even when their folder is missing.
std::vector<Install> EnumerateWith(Context& ctx, const std::map<std::string, std::string>& stuck) {
  std::vector<Install> out;
  if (!ctx.sys.registry) return out;
  reg::Registry& registry = *ctx.sys.registry;
  Files& files = *ctx.sys.files;
  std::set<std::string> taken;
  for (const auto& src : oldver::kUninstallSources) {
    std::vector<std::string> subkeys;
    {
      auto key = registry.Open(src.root, src.path, reg::kEnumerateSubKeys);
      if (!key) continue;
      auto names = (*key)->Subkeys();
      if (!names) continue;
      subkeys = std::move(*names);
    }
    for (const auto& sub : subkeys) {
      std::string name, location, publisher;
      bool system_component = false;
      {
        auto key = registry.Open(src.root, std::string(src.path) + "\\" + sub, reg::kQueryValue);
        if (!key) continue;
        reg::Key& k = **key;
        name = k.ReadText("DisplayName").value_or(std::string());
        location = TrimLocation(k.ReadText("InstallLocation").value_or(std::string()));
        publisher = k.ReadText("Publisher").value_or(std::string());
        system_component = k.ReadInteger("SystemComponent").value_or(0) != 0;
      }
      if (name.empty() || location.empty() || !path::IsAbs(location)) continue;
      std::string p = path::Clean(location);
      std::string folded = Lower(p);
      if (taken.contains(folded)) continue;
      auto info = files.Lstat(p);
      auto unfinished = stuck.find(folded);
      if (unfinished == stuck.end() && (!info || (!info->dir && !info->link))) continue;
      taken.insert(folded);

      Install install;
      install.name = std::move(name);
      install.publisher = std::move(publisher);
      install.path = p;
      install.drive = ctx.sys.volumes->VolumeName(p);
      install.movable = true;
      if (unfinished != stuck.end()) {
        install.movable = false;
        install.reason = unfinished->second;
      } else if (info->link) {
        install.moved_to = LinkTarget(ctx, p);
        install.broken = !files.Stat(p).has_value();
      } else {
        install.reason = BlockReason(ctx, p, install.publisher, system_component);
        if (install.reason.empty()) install.reason = IntegratedReason(install.name, install.publisher);
        install.movable = install.reason.empty();
      }
      out.push_back(std::move(install));
    }
  }
  return out;
}

}  // namespace

std::vector<Install> Enumerate(Context& ctx) { return EnumerateWith(ctx, {}); }

std::set<std::string> LinkedTargets(Context& ctx) {
  std::set<std::string> out;
  for (const auto& i : Enumerate(ctx))
    if (!i.moved_to.empty()) out.insert(Lower(i.moved_to));
  return out;
}

Stats DirStats(Files& files, const std::string& root) {
  Stats s;
  (void)files.Walk(root, WalkOrder::Any, [&](const std::string&, const FileInfo& e, const Error* err) {
    if (err) return WalkStep::Continue;
    // A sync client's placeholder folder would have its files downloaded by the copy.
    if (e.link || (e.dir && e.cloud)) {
      s.links = true;
      return WalkStep::SkipDir;
    }
    if (!e.dir) {
      s.bytes += e.size;
      ++s.files;
    }
    return WalkStep::Continue;
  });
  return s;
}

std::string CloseThese(const std::vector<std::string>& running) {
  std::string names;
  for (const auto& name : running) names += (names.empty() ? "" : ", ") + name;
  return "close these first: " + names;
}

std::vector<std::string> RunningFrom(Context& ctx, const std::string& folder) {
  std::vector<std::string> out;
  if (!ctx.sys.processes) return out;
  Processes& procs = *ctx.sys.processes;
  Files& files = *ctx.sys.files;
  // Both as written and as the system resolves it: another spelling of the
  // folder (a short name, a \\?\ prefix, a link on the way) is the same folder.
  auto resolved = [&files](const std::string& p) { return Lower(files.RealPath(p).value_or(path::Clean(p))); };
  const std::string spelled = Lower(path::Clean(folder)) + Sep();
  const std::string real = resolved(folder) + Sep();
  auto pids = procs.Pids();
  if (!pids) return out;
  for (auto pid : *pids) {
    auto h = procs.Open(pid);
    if (!h) continue;
    auto exe = (*h)->Exe();
    if (!exe || exe->empty()) continue;
    if (!Lower(*exe).starts_with(spelled) && !resolved(*exe).starts_with(real)) continue;
    std::string name = path::Base(*exe);
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

std::vector<Install> Scan(Context& ctx) {
  Recover(ctx);
  std::map<std::string, std::string> stuck;
  // A record the mover did not write is listed by its file, so the user can
  // delete it; it blocks nothing.
  std::vector<Install> ignored;
  for (const auto& e : ReadJournal(ctx)) {
    if (!e.distrust.empty()) {
      Install i;
      i.name = "Move record " + path::Base(e.file);
      i.path = e.file;
      i.drive = ctx.sys.volumes->VolumeName(e.file);
      i.reason = e.distrust;
      ignored.push_back(std::move(i));
    } else if (!e.reason.empty()) {
      stuck.emplace(Lower(path::Clean(e.install)), e.reason);
    }
  }
  std::vector<Install> installs = EnumerateWith(ctx, stuck);
  AdoptMoves(ctx, installs);
  {
    Files& files = *ctx.sys.files;
    std::vector<Install*> measured;
    for (auto& install : installs)
      if (install.movable && !install.broken) measured.push_back(&install);
    RunAtMost(kMeasureWorkers, measured.size(), [&](std::size_t i) {
      Install& install = *measured[i];
      install.size = DirStats(files, install.moved_to.empty() ? install.path : install.moved_to).bytes;
    });
  }
  // What a recovery left unfinished is listed whatever its size, so the user reads why.
  std::erase_if(installs, [&stuck](const Install& i) {
    return i.size < kMinSize && i.moved_to.empty() && !stuck.contains(Lower(i.path));
  });
  std::stable_sort(installs.begin(), installs.end(),
                   [](const Install& a, const Install& b) { return a.size > b.size; });
  installs.insert(installs.end(), ignored.begin(), ignored.end());
  return installs;
}

std::vector<Install> Scan(const Sys& sys) {
  Context ctx{sys};
  return Scan(ctx);
}

}  // namespace vk::mover
