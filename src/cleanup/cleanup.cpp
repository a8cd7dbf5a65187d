// The scan and clean engine: one walk with one set of rules, so that what a
// scan promises is what a clean removes.
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "cleanup/keep.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/files.h"

namespace vk::cleanup {
namespace {

bool NewerThan(const Time& t, std::int64_t cutoff) { return t.UnixNanos() > cutoff; }

}  // namespace

Fate Judge(const KeepRules& keep, std::string_view target_id, std::string_view path, const FileInfo& info,
           std::int64_t cutoff, bool in_kept_folder) {
  if (NewerThan(info.mtime, cutoff) || KeepFile(info.name)) return Fate::Leave;
  if (in_kept_folder || KeptName(keep, target_id, info.name) || KeptPath(keep, path)) return Fate::Keep;
  return Fate::Delete;
}

void Count(Tally& tally, Fate fate, std::uint64_t bytes) {
  if (fate == Fate::Delete) {
    tally.bytes += bytes;
    ++tally.count;
  } else if (fate == Fate::Keep) {
    tally.kept_bytes += bytes;
    ++tally.kept_count;
  }
}

namespace {

// A file that is a root of its own: counted (measuring) or removed (cleaning).
void HandleFile(Files& files, const std::string& path, const FileInfo& info, Fate fate, Mode mode, Tally& tally) {
  if (fate == Fate::Delete && mode == Mode::Clean && !files.Remove(path)) {
    ++tally.skipped;
    return;
  }
  Count(tally, fate, info.size);
}

// A scan's sink: one tally per target.
struct TallySink {
  const KeepRules* keep;
  std::vector<Tally> tallies;
  void File(const TreeJob& job, const std::string& folder, const FileInfo& e, bool kept, bool by_path) {
    std::string path = by_path ? path::Join({folder, e.name}) : std::string();
    Count(tallies[job.target], Judge(*keep, job.target_id, path, e, job.cutoff, kept), e.size);
  }
};

std::vector<Tally> MeasureTrees(Files& files, const KeepRules& keep, const std::vector<TreeJob>& jobs,
                                std::size_t targets) {
  std::vector<TallySink> sinks(kScanWorkers, TallySink{&keep, std::vector<Tally>(targets)});
  ReadTrees(files, keep, jobs, sinks);
  std::vector<Tally> out(targets);
  for (const auto& sink : sinks)
    for (std::size_t i = 0; i < targets; ++i) {
      out[i].bytes += sink.tallies[i].bytes;
      out[i].count += sink.tallies[i].count;
      out[i].kept_bytes += sink.tallies[i].kept_bytes;
      out[i].kept_count += sink.tallies[i].kept_count;
    }
  return out;
}

// Cleaning: depth first, a folder before its contents, entries in name order.
// Every folder on the way down stays held while the walk works inside it, so
// no folder on the path can be swapped for a link between the listing and the
// removal. An old folder is removed once its contents are done, while the
// folder above it is still held: inner folders go before outer ones, exactly
// as removing the remembered folders in reverse order after the walk would.
struct Frame {
  std::string path;
  std::unique_ptr<FolderHold> hold;
  std::vector<FileInfo> entries;
  std::size_t next = 0;
  bool old = false;  // remembered: removed when its contents are done
};

std::optional<Frame> Enter(Files& files, std::string path, bool old) {
  auto hold = files.Hold(path);
  if (!hold) return std::nullopt;
  auto entries = files.List(path);
  if (!entries) return std::nullopt;
  return Frame{std::move(path), std::move(*hold), std::move(*entries), 0, old};
}

void CleanTree(Files& files, const KeepRules& keep, std::string_view target_id, const std::string& root,
               std::int64_t cutoff, Tally& tally) {
  // A kept folder is never entered, so nothing in it goes and it stays itself.
  if (KeptPath(keep, root)) return;
  std::vector<Frame> stack;
  if (auto f = Enter(files, root, false)) stack.push_back(std::move(*f));  // the root is never removed
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      bool remove = top.old;
      std::string path = std::move(top.path);
      stack.pop_back();                      // releases its hold, so it can go
      if (remove) (void)files.Remove(path);  // only an empty folder goes; a failure is no error
      continue;
    }
    const FileInfo& e = top.entries[top.next++];
    if (e.link) continue;
    std::string path = path::Join({top.path, e.name});
    if (e.dir) {
      if (KeptPath(keep, path)) continue;
      bool old = e.mtime.UnixNanos() < cutoff;
      if (auto f = Enter(files, std::move(path), old)) stack.push_back(std::move(*f));
    } else if (e.regular) {
      HandleFile(files, path, e, Judge(keep, target_id, path, e, cutoff, false), Mode::Clean, tally);
    }
  }
}

std::vector<std::string> ProtectedVariables() {
  return {
      "SystemRoot", "SystemDrive", "USERPROFILE", "ProgramFiles", "ProgramFiles(x86)", "ProgramData",
#ifndef _WIN32
      "HOME",  // the Linux home folder, as USERPROFILE is the Windows one
#endif
  };
}

}  // namespace

// Lowering the case maps character to character and leaves "~", "$" and "."
// alone, so only the extension needs it.
bool KeepFile(std::string_view p) {
  std::size_t start = p.size();
  while (start > 0 && !path::IsSeparator(p[start - 1])) --start;
  std::string_view name = p.substr(start);
  if (name.starts_with("~$")) return true;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = Lower(name.substr(dot));
  return ext == ".asd" || ext == ".wbk";
}

bool UnsafeRoot(const Env& env, std::string_view p) {
  std::string cleaned = path::Clean(p);
  if (p.empty() || path::Dir(cleaned) == cleaned) return true;
  // A relative root would resolve against the current folder.
  if (!path::IsAbs(cleaned)) return true;
  std::string folded = Lower(cleaned);
  for (const auto& name : ProtectedVariables()) {
    std::string v = env.Get(name);
    if (!v.empty() && folded == Lower(path::Clean(v))) return true;
  }
  return false;
}

WalkPlan PlanWalk(Context& ctx, const Target& t) {
  WalkPlan plan;
  Files& files = *ctx.sys.files;
  const Env& env = *ctx.sys.env;
  std::int64_t now = ctx.sys.clock->Now().UnixNanos();
  constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
  plan.cutoff = t.min_age > 0 && now < kEarliest + t.min_age ? kEarliest : now - t.min_age;
  if (!t.roots) return plan;
  for (const auto& root : t.roots()) {
    if (UnsafeRoot(env, root)) continue;
    auto info = files.Lstat(root);
    if (!info || info->link) continue;
    if (info->dir) {
      plan.trees.push_back(root);
    } else if (info->regular) {
      plan.files.emplace_back(root, *info);
    }
  }
  return plan;
}

Tally Walk(Context& ctx, const Target& t, Mode mode) {
  Tally tally;
  Files& files = *ctx.sys.files;
  WalkPlan plan = PlanWalk(ctx, t);
  if (mode == Mode::Measure) {
    std::vector<TreeJob> jobs;
    jobs.reserve(plan.trees.size());
    for (auto& root : plan.trees) jobs.push_back({std::move(root), plan.cutoff, 0, t.id});
    tally = MeasureTrees(files, ctx.keep, jobs, 1)[0];
  } else {
    for (const auto& root : plan.trees) CleanTree(files, ctx.keep, t.id, root, plan.cutoff, tally);
  }
  for (const auto& [root, info] : plan.files)
    HandleFile(files, root, info, Judge(ctx.keep, t.id, root, info, plan.cutoff, false), mode, tally);
  return tally;
}

std::string Unavailable(const Target& t, bool elevated) {
  if (t.requires_admin && !elevated) return kNeedsAdmin;
  if (t.guard) {
    if (Status g = t.guard(); !g) return g.error().message;
  }
  return {};
}

namespace {
// What scanning or cleaning one target came to: `unavailable` says why it
// could not run here (rights, or its guard); `error` why a run failed.
struct Outcome {
  Tally tally;
  std::string unavailable;
  std::string error;
};

Outcome ByItsOwnFunction(const std::function<Result<Measure>()>& fn) {
  auto m = fn();
  if (!m) return {.error = m.error().message};
  return {.tally = {.bytes = m->bytes, .count = m->files}};
}

Outcome Run(Context& ctx, const Target& t, Mode mode, bool elevated) {
  if (std::string why = Unavailable(t, elevated); !why.empty()) return {.unavailable = why};
  const auto& fn = mode == Mode::Measure ? t.scan_fn : t.clean_fn;
  if (!fn) return {.tally = Walk(ctx, t, mode)};
  return ByItsOwnFunction(fn);
}
}  // namespace

std::vector<TargetReport> Scan(Context& ctx, bool elevated) {
  const std::vector<Target> targets = Targets(ctx);
  std::vector<Outcome> outcomes(targets.size());
  // Targets are checked in turn; their folders are then read all at once.
  std::vector<TreeJob> jobs;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    Outcome& o = outcomes[i];
    if (o.unavailable = Unavailable(t, elevated); !o.unavailable.empty()) continue;
    if (t.scan_fn) {
      o = ByItsOwnFunction(t.scan_fn);
      continue;
    }
    WalkPlan plan = PlanWalk(ctx, t);
    for (auto& root : plan.trees) jobs.push_back({std::move(root), plan.cutoff, i, t.id});
    for (const auto& [root, info] : plan.files)
      HandleFile(*ctx.sys.files, root, info, Judge(ctx.keep, t.id, root, info, plan.cutoff, false), Mode::Measure,
                 o.tally);
  }
  std::vector<Tally> measured = MeasureTrees(*ctx.sys.files, ctx.keep, jobs, targets.size());
  std::vector<TargetReport> out;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    Outcome& o = outcomes[i];
    bool available = o.unavailable.empty();
    TargetReport r{t.id, t.name, t.description, t.requires_admin, available};
    r.bytes = o.tally.bytes + measured[i].bytes;
    r.files = o.tally.count + measured[i].count;
    r.kept_bytes = o.tally.kept_bytes + measured[i].kept_bytes;
    r.kept_files = o.tally.kept_count + measured[i].kept_count;
    r.error = available ? std::move(o.error) : std::move(o.unavailable);
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const TargetReport& a, const TargetReport& b) { return a.bytes > b.bytes; });
  return out;
}

std::vector<CleanResult> Clean(Context& ctx, const std::vector<std::string>& ids, bool elevated) {
  std::set<std::string, std::less<>> wanted(ids.begin(), ids.end());
  std::vector<CleanResult> out;
  for (const auto& t : Targets(ctx)) {
    if (!wanted.contains(t.id)) continue;
    Outcome o = Run(ctx, t, Mode::Clean, elevated);
    CleanResult r{t.id};
    r.freed_bytes = o.tally.bytes;
    r.deleted = o.tally.count;
    r.skipped = o.tally.skipped;
    r.error = o.unavailable.empty() ? std::move(o.error) : std::move(o.unavailable);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {
template <class Work>
auto OnThisSystem(const Sys& sys, const std::vector<std::string>& keep, Work work) {
  const Env& env = *sys.env;
  Context ctx{sys, sys.recycle_bin, [&env] { return TempPath(env); }, ParseKeep(keep)};
  return work(ctx);
}
}  // namespace

std::vector<TargetReport> Scan(const Sys& sys, bool elevated, const std::vector<std::string>& keep) {
  return OnThisSystem(sys, keep, [&](Context& ctx) { return Scan(ctx, elevated); });
}

std::vector<CleanResult> Clean(const Sys& sys, const std::vector<std::string>& ids, bool elevated,
                               const std::vector<std::string>& keep) {
  return OnThisSystem(sys, keep, [&](Context& ctx) { return Clean(ctx, ids, elevated); });
}

Result<Preview> PreviewTarget(const Sys& sys, std::string_view id, const PreviewOptions& options, bool elevated,
                              const std::vector<std::string>& keep) {
  return OnThisSystem(sys, keep, [&](Context& ctx) { return PreviewTarget(ctx, id, options, elevated); });
}

std::vector<std::string> TargetIds(const Sys& sys) {
  return OnThisSystem(sys, {}, [](Context& ctx) {
    std::vector<std::string> ids;
    for (const auto& t : Targets(ctx)) ids.push_back(t.id);
    return ids;
  });
}

Json ToJson(const TargetReport& r) {
  Json j;
  j["id"] = r.id;
  j["name"] = r.name;
  j["description"] = r.description;
  j["requiresAdmin"] = r.requires_admin;
  j["available"] = r.available;
  j["bytes"] = r.bytes;
  j["files"] = r.files;
  if (r.kept_files > 0) {
    j["keptFiles"] = r.kept_files;
    j["keptBytes"] = r.kept_bytes;
  }
  if (!r.error.empty()) j["error"] = r.error;
  return j;
}

Json ToJson(const std::vector<TargetReport>& list) { return ListOrNull(list); }

Json ToJson(const CleanResult& r) {
  Json j;
  j["id"] = r.id;
  j["freedBytes"] = r.freed_bytes;
  j["deleted"] = r.deleted;
  j["skipped"] = r.skipped;
  if (!r.error.empty()) j["error"] = r.error;
  return j;
}

Json ToJson(const std::vector<CleanResult>& list) { return ListOrNull(list); }

}  // namespace vk::cleanup
