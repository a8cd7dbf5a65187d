#pragma once
// The rules inside the cleanup engine, for its own files and its tests.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "cleanup/cleanup.h"
#include "cleanup/keep.h"
#include "platform/files.h"

namespace vk::cleanup {

enum class Mode { Measure, Clean };
struct Tally {
  std::uint64_t bytes = 0;
  std::int64_t count = 0;
  std::int64_t skipped = 0;
  std::uint64_t kept_bytes = 0;  // what the keep list saved from the walk
  std::int64_t kept_count = 0;
};
Tally Walk(Context& ctx, const Target& t, Mode mode);

// What the rules make of one file: left alone (too new, or an editor's own),
// kept by the user's list, or to be deleted. Every pass asks this alone.
enum class Fate { Leave, Keep, Delete };
Fate Judge(const KeepRules& keep, std::string_view target_id, std::string_view path, const FileInfo& info,
           std::int64_t cutoff, bool in_kept_folder);
void Count(Tally& tally, Fate fate, std::uint64_t bytes);

// What a walk of a target covers: its roots that pass the checks, folders
// and single files apart, and the time before which a file counts as old.
struct WalkPlan {
  std::int64_t cutoff = 0;
  std::vector<std::string> trees;
  std::vector<std::pair<std::string, FileInfo>> files;
};
WalkPlan PlanWalk(Context& ctx, const Target& t);

// The one order of checks every pass shares, so a scan never promises what a
// clean of the same target would refuse: why it cannot run here, if it cannot.
std::string Unavailable(const Target& t, bool elevated);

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
  pending.reserve(jobs.size());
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

// The status an HRESULT gives, as Windows writes it.
std::string Hresult(std::uint32_t hr);
bool KeepFile(std::string_view path);
bool UnsafeRoot(const Env& env, std::string_view path);
Result<Measure> QueryRecycleBin(RecycleBin& bin);
Result<Measure> EmptyRecycleBin(RecycleBin& bin);
// One item of the Recycle Bin, from the record Windows keeps beside it.
struct RecycledItem {
  std::string path;  // where it was deleted from
  std::uint64_t bytes = 0;
  Time deleted;
};
std::optional<RecycledItem> ParseRecycleRecord(std::string_view bytes);
// Records that cannot be read, or whose item is gone, are left out.
std::vector<RecycledItem> ReadRecycledItems(Files& files, const std::vector<std::string>& folders);

// A trailing separator removed, unless the path is a bare root such as C:\ or /.
std::string TrimTemp(std::string raw);

}  // namespace vk::cleanup
