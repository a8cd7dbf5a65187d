// The scan and clean engine: one walk with one set of rules, so that what a
// scan promises is what a clean removes.
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "cleanup/keep.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace vk::cleanup {
namespace {

bool NewerThan(const Time& t, std::int64_t cutoff) { return t.UnixNanos() > cutoff; }

// What the rules make of one file: left alone (too new, or an editor's own),
// kept by the user's list, or to be deleted. Every pass asks this alone.
enum class Fate { Leave, Keep, Delete };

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

// A file that is a root of its own: counted (measuring) or removed (cleaning).
void HandleFile(Files& files, const std::string& path, const FileInfo& info, Fate fate, Mode mode, Tally& tally) {
  if (fate == Fate::Delete && mode == Mode::Clean && !files.Remove(path)) {
    ++tally.skipped;
    return;
  }
  Count(tally, fate, info.size);
}

// Measuring: entries in the order the system gives them, straight from the
// directory; the order cannot change a total. The trees of every target are
// read at once: workers share one list of folders still to be read, each
// folder tagged with the job it belongs to, so a large target is split by
// folder and small ones go side by side. Each folder is put on the list once,
// by the one listing that found it, so nothing is counted twice. Each worker
// hands the files it judges to a sink of its own, merged by the caller.
constexpr std::size_t kScanWorkers = 8;  // folders read at once by a scan

struct TreeJob {
  std::string root;
  std::int64_t cutoff;
  std::size_t target;  // which target it walks for
  std::string_view target_id;
};

template <class Sink>
void ReadTrees(Files& files, const KeepRules& keep, const std::vector<TreeJob>& jobs, std::vector<Sink>& sinks) {
  struct Folder {
    std::string path;
    std::size_t job;
    bool kept;  // inside a kept folder
  };
  std::vector<Folder> pending;
  for (std::size_t i = 0; i < jobs.size(); ++i) pending.push_back({jobs[i].root, i, KeptPath(keep, jobs[i].root)});
  std::mutex mu;
  std::condition_variable cv;
  int reading = 0;  // folders taken and not yet done: more may come from them
  auto work = [&](Sink& sink) {
    std::vector<Folder> found;
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return !pending.empty() || reading == 0; });
      if (pending.empty()) return;
      Folder folder = std::move(pending.back());
      pending.pop_back();
      ++reading;
      lock.unlock();
      const TreeJob& job = jobs[folder.job];
      found.clear();
      // A folder that cannot be listed is left out, not counted as skipped as
      // the storage walk does: a scan reports what cleaning would free, and
      // cleaning could not empty that folder either; its record has no room
      // for a count of places passed over.
      const bool by_path = !keep.paths.empty();  // paths are joined only when a kept path could match
      (void)files.Scan(folder.path, [&](const FileInfo& e) {
        if (e.link) return;
        if (e.dir) {
          std::string sub = path::Join({folder.path, e.name});
          bool kept = folder.kept || (by_path && KeptPath(keep, sub));
          found.push_back({std::move(sub), folder.job, kept});
        } else if (e.regular) {
          sink.File(job, folder.path, e, folder.kept, by_path);
        }
      });
      lock.lock();
      for (auto& f : found) pending.push_back(std::move(f));
      --reading;
      cv.notify_all();
    }
  };
  const std::size_t want = jobs.empty() ? 0 : sinks.size();
  std::vector<std::jthread> workers;
  try {
    for (std::size_t i = 0; i < want; ++i) workers.emplace_back(work, std::ref(sinks[i]));
  } catch (const std::system_error&) {
    // Out of threads: the ones started, or this one, do all the work.
  }
  if (workers.empty() && want) work(sinks[0]);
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

std::string Hresult(std::uint32_t hr) { return Strf("0x%08X", static_cast<unsigned>(hr)); }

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

namespace {

// What a walk of a target covers: its roots that pass the checks, folders
// and single files apart, and the time before which a file counts as old.
struct WalkPlan {
  std::int64_t cutoff = 0;
  std::vector<std::string> trees;
  std::vector<std::pair<std::string, FileInfo>> files;
};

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

}  // namespace

Tally Walk(Context& ctx, const Target& t, Mode mode) {
  Tally tally;
  Files& files = *ctx.sys.files;
  WalkPlan plan = PlanWalk(ctx, t);
  if (mode == Mode::Measure) {
    std::vector<TreeJob> jobs;
    for (auto& root : plan.trees) jobs.push_back({std::move(root), plan.cutoff, 0, t.id});
    tally = MeasureTrees(files, ctx.keep, jobs, 1)[0];
  } else {
    for (const auto& root : plan.trees) CleanTree(files, ctx.keep, t.id, root, plan.cutoff, tally);
  }
  for (const auto& [root, info] : plan.files)
    HandleFile(files, root, info, Judge(ctx.keep, t.id, root, info, plan.cutoff, false), mode, tally);
  return tally;
}

namespace {
// What scanning or cleaning one target came to: `unavailable` says why it
// could not run here (rights, or its guard); `error` why a run failed.
struct Outcome {
  Tally tally;
  std::string unavailable;
  std::string error;
};

// The one order of checks both passes share, so a scan never promises what a
// clean of the same target would refuse: why it cannot run here, if it cannot.
std::string Unavailable(const Target& t, bool elevated) {
  if (t.requires_admin && !elevated) return kNeedsAdmin;
  if (t.guard) {
    if (Status g = t.guard(); !g) return g.error().message;
  }
  return {};
}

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

namespace {

// The best `room` files seen, by size and then path: the top of the list is
// kept while walking, never the whole of it.
struct TopFiles {
  std::size_t room = 0;
  std::vector<PreviewFile> heap;  // the one that goes first on top

  static bool Before(const PreviewFile& a, const PreviewFile& b) {
    return a.bytes != b.bytes ? a.bytes > b.bytes : a.path < b.path;
  }
  // Without the path, whether a file of that size could still get in.
  bool Wants(std::uint64_t bytes) const { return heap.size() < room || bytes >= heap.front().bytes; }
  void Add(PreviewFile f) {
    if (room == 0) return;
    if (heap.size() == room) {
      if (!Before(f, heap.front())) return;
      std::pop_heap(heap.begin(), heap.end(), Before);
      heap.back() = std::move(f);
    } else {
      heap.push_back(std::move(f));
    }
    std::push_heap(heap.begin(), heap.end(), Before);
  }
};

struct PreviewSink {
  const KeepRules* keep;
  std::string filter;  // folded
  Tally tally;
  TopFiles top;

  void File(const TreeJob& job, const std::string& folder, const FileInfo& e, bool kept, bool /*by_path*/) {
    if (!filter.empty() && Lower(e.name).find(filter) == std::string::npos) return;
    Take(job.target_id, path::Join({folder, e.name}), e, job.cutoff, kept);
  }
  void Take(std::string_view target_id, std::string path, const FileInfo& e, std::int64_t cutoff, bool kept) {
    Fate fate = Judge(*keep, target_id, path, e, cutoff, kept);
    if (fate == Fate::Leave) return;
    Count(tally, fate, e.size);
    if (top.Wants(e.size)) top.Add({std::move(path), e.size, e.mtime, fate == Fate::Keep});
  }
};

}  // namespace

Result<PreviewOptions> ParsePreviewOptions(const Json& j) {
  PreviewOptions o;
  if (j.is_null()) return o;
  if (!j.is_object()) return Fail("the options must be an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    const Json& v = it.value();
    if (it.key() == "offset" || it.key() == "limit") {
      if (!v.is_number_integer()) return Fail(Strf("option %s must be a whole number", it.key().c_str()));
      std::int64_t n = v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX ? INT64_MAX : v.get<std::int64_t>();
      (it.key() == "offset" ? o.offset : o.limit) = n;
    } else if (it.key() == "filter") {
      if (!v.is_string()) return Fail("option filter must be a text");
      o.filter = v.get<std::string>();
    } else {
      return Fail(Strf("unknown option %s", Quote(it.key()).c_str()));
    }
  }
  if (o.offset < 0) return Fail("option offset can't be negative");
  if (o.limit < 1 || o.limit > kMaxPreviewLimit)
    return Fail(Strf("option limit must be between 1 and %lld", static_cast<long long>(kMaxPreviewLimit)));
  return o;
}

Result<Preview> PreviewTarget(Context& ctx, std::string_view id, const PreviewOptions& options, bool elevated) {
  const std::vector<Target> targets = Targets(ctx);
  auto t = std::find_if(targets.begin(), targets.end(), [&](const Target& x) { return x.id == id; });
  if (t == targets.end()) return Fail(Strf("unknown cleanup target %s", Quote(id).c_str()));
  if (std::string why = Unavailable(*t, elevated); !why.empty()) return Fail(why);
  // Past the offset plus one page nothing is needed; a page further on walks again.
  const auto room = static_cast<std::size_t>(std::min<std::int64_t>(options.offset, INT32_MAX) + options.limit);
  const std::string filter = Lower(options.filter);
  auto finish = [&](std::vector<TopFiles> tops, const std::vector<Tally>& tallies) {
    Preview out{t->id};
    TopFiles all{room, {}};
    for (const auto& tally : tallies) {
      out.total_files += tally.count + tally.kept_count;
      out.total_bytes += tally.bytes + tally.kept_bytes;
      out.kept_files += tally.kept_count;
      out.kept_bytes += tally.kept_bytes;
    }
    for (auto& top : tops)
      for (auto& f : top.heap) all.Add(std::move(f));
    std::sort(all.heap.begin(), all.heap.end(), TopFiles::Before);
    out.offset = options.offset;
    if (static_cast<std::size_t>(options.offset) < all.heap.size())
      out.files.assign(std::make_move_iterator(all.heap.begin() + options.offset),
                       std::make_move_iterator(all.heap.end()));
    return out;
  };

  if (!t->roots) {
    // The Recycle Bin: its items where the system records them, each with the
    // place it was deleted from and when; it is emptied whole, so none is kept.
    std::vector<std::string> folders = ctx.bin ? ctx.bin->ItemFolders() : std::vector<std::string>{};
    if (folders.empty()) return Fail("the items of the " + t->name + " can't be listed on this system");
    TopFiles top{room, {}};
    Tally tally;
    for (auto& item : ReadRecycledItems(*ctx.sys.files, folders)) {
      if (!filter.empty() && Lower(path::Base(item.path)).find(filter) == std::string::npos) continue;
      Count(tally, Fate::Delete, item.bytes);
      if (top.Wants(item.bytes)) top.Add({std::move(item.path), item.bytes, item.deleted, false});
    }
    return finish({std::move(top)}, {tally});
  }

  WalkPlan plan = PlanWalk(ctx, *t);
  std::vector<TreeJob> jobs;
  for (auto& root : plan.trees) jobs.push_back({std::move(root), plan.cutoff, 0, t->id});
  std::vector<PreviewSink> sinks(kScanWorkers, PreviewSink{&ctx.keep, filter, {}, {room, {}}});
  for (const auto& [root, info] : plan.files)
    if (filter.empty() || Lower(info.name).find(filter) != std::string::npos)
      sinks[0].Take(t->id, root, info, plan.cutoff, false);
  ReadTrees(*ctx.sys.files, ctx.keep, jobs, sinks);
  std::vector<TopFiles> tops;
  std::vector<Tally> tallies;
  for (auto& sink : sinks) {
    tops.push_back(std::move(sink.top));
    tallies.push_back(sink.tally);
  }
  return finish(std::move(tops), tallies);
}

Json ToJson(const Preview& p) {
  Json files = Json::array();
  for (const auto& f : p.files)
    files.push_back({{"path", f.path}, {"bytes", f.bytes}, {"modified", FormatRfc3339(f.modified)}, {"kept", f.kept}});
  return Json{{"id", p.id},
              {"totalFiles", p.total_files},
              {"totalBytes", p.total_bytes},
              {"keptFiles", p.kept_files},
              {"keptBytes", p.kept_bytes},
              {"offset", p.offset},
              {"files", std::move(files)}};
}

Result<Measure> QueryRecycleBin(RecycleBin& bin) {
  ShQueryRbInfo info;
  info.cb_size = sizeof(ShQueryRbInfo);
  std::uint32_t hr = bin.SHQueryRecycleBin(info);
  if (hr != 0) return Fail("SHQueryRecycleBin failed: " + Hresult(hr));
  return Measure{static_cast<std::uint64_t>(std::max<std::int64_t>(info.i64_size, 0)), info.i64_num_items};
}

Result<Measure> EmptyRecycleBin(RecycleBin& bin) {
  Measure before = TRY(QueryRecycleBin(bin));
  if (before.files <= 0) return Measure{};
  std::uint32_t hr = bin.SHEmptyRecycleBin(kSHERBFlags);
  // E_UNEXPECTED comes back when the bin was emptied all the same.
  if (hr != 0 && hr != kEUnexpected) return Fail("SHEmptyRecycleBin failed: " + Hresult(hr));
  return before;
}

bool RebootPending(reg::Registry& registry) {
  for (const char* key : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending"}) {
    // The key's existence is the signal; it closes as it goes out of scope.
    if (registry.Open(reg::Root::LocalMachine, key, reg::kQueryValue)) return true;
  }
  return false;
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
