// The largest files below a folder. The folders directly inside it are walked
// side by side, each keeping only its best n, and the bests are merged; every
// file carries its place in the order a single walk in name order would meet
// it, so among files of equal size the first found wins, exactly as in that
// single walk, and memory stays flat whatever the number of files.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/paths.h"
#include "storage/storage.h"

namespace vk::storage {
namespace {

// A file with its place in the single walk: the index of the top-level entry
// it lies under, then its place within that entry's own walk.
struct Found {
  std::uint64_t size = 0;
  std::uint32_t top = 0;
  std::uint64_t seq = 0;
  Entry entry;
};

// Larger first; of equal size, the one the single walk meets first.
bool Better(const Found& a, const Found& b) {
  if (a.size != b.size) return a.size > b.size;
  if (a.top != b.top) return a.top < b.top;
  return a.seq < b.seq;
}

// The best `keep` files so far, as a heap whose front is the worst of them.
struct FileHeap {
  std::vector<Found> items;

  // Takes the file when fewer than `keep` are held, or in place of the worst
  // held one when it is better. The displaced entry's strings are reused, so
  // a full heap allocates nothing.
  void Offer(const std::string& dir, const std::string& name, std::uint64_t size, std::uint32_t top, std::uint64_t seq,
             std::size_t keep) {
    Found probe;
    probe.size = size;
    probe.top = top;
    probe.seq = seq;
    if (items.size() < keep) {
      items.emplace_back();
    } else if (!items.empty() && Better(probe, items.front())) {
      std::pop_heap(items.begin(), items.end(), Better);
    } else {
      return;
    }
    Found& f = items.back();
    f.size = size;
    f.top = top;
    f.seq = seq;
    f.entry.name.assign(name);
    f.entry.path.assign(dir);
    JoinName(f.entry.path, name);
    f.entry.size = size;
    f.entry.files = 1;
    std::push_heap(items.begin(), items.end(), Better);
  }
};

}  // namespace

vk::Result<Largest> LargestFiles(Files& files, const std::string& path, std::int64_t n, const Ticker& now,
                                 std::optional<Time> changed_before) {
  const std::int64_t before = changed_before ? changed_before->UnixNanos() : INT64_MAX;
  std::string folder = TRY(ChosenFolder(files, path));
  Deadline deadline{now() + kTimeLimit, &now};
  const std::size_t keep = static_cast<std::size_t>(n > 0 ? n : kDefaultLargest);
  std::atomic<bool> too_deep{false};
  // Unreadable places are passed over, but a folder beyond the system's path
  // limit may hold the largest file of all: the answer is not whole.
  auto note = [&too_deep](const Error& err) {
    if (err.code == kErrFilenameTooLong) too_deep = true;
  };

  // The folder's own entries, in name order: files offered, folders kept for the workers.
  FileHeap mine;
  struct Folder {
    std::uint32_t top;
    std::string path;
  };
  std::vector<Folder> folders;
  std::uint32_t top = 0;
  // A listing failure of the folder itself is passed over like any other.
  (void)files.Walk(folder, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (deadline.Passed()) return WalkStep::Stop;
    ++top;
    if (err) {
      note(*err);
    } else if (e.dir) {
      std::string sub = dir;
      JoinName(sub, e.name);
      folders.push_back({top, std::move(sub)});
    } else if (!IsLink(e) && e.mtime.UnixNanos() < before) {
      mine.Offer(dir, e.name, e.size, top, 0, keep);
    }
    return WalkStep::SkipDir;
  });

  std::vector<FileHeap> heaps(std::min<std::size_t>(kMaxMeasurements, folders.size()));
  std::atomic<std::size_t> next{0};
  auto work = [&](FileHeap& heap) {
    for (std::size_t i; (i = next.fetch_add(1)) < folders.size() && !deadline.Passed();) {
      const Folder& f = folders[i];
      // Swapped for a link since it was listed: not followed, as the single walk would not.
      if (auto info = files.Lstat(f.path); !info || IsLink(*info) || !info->dir) continue;
      std::uint64_t seq = 0;
      auto listed =
          files.Walk(f.path, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
            if (deadline.Passed()) return WalkStep::Stop;
            ++seq;
            if (err) {
              note(*err);
            } else if (!IsLink(e) && !e.dir && e.mtime.UnixNanos() < before) {
              heap.Offer(dir, e.name, e.size, f.top, seq, keep);
            }
            return WalkStep::Continue;
          });
      if (!listed) note(listed.error());  // a folder that vanished meanwhile is passed over
    }
  };
  {
    std::vector<std::jthread> workers;
    try {
      for (auto& heap : heaps) workers.emplace_back(work, std::ref(heap));
    } catch (const std::system_error&) {
      // Out of threads: the ones started, or this one, do all the work.
    }
    if (workers.empty() && !heaps.empty()) work(heaps.front());
  }

  std::vector<Found> all = std::move(mine.items);
  for (auto& heap : heaps) std::move(heap.items.begin(), heap.items.end(), std::back_inserter(all));
  std::sort(all.begin(), all.end(), Better);
  if (all.size() > keep) all.resize(keep);
  Largest out;
  out.partial = deadline.Passed() || too_deep;
  out.files.reserve(all.size());
  for (auto& f : all) out.files.push_back(std::move(f.entry));
  return out;
}

}  // namespace vk::storage
