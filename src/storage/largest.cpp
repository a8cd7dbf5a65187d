// The largest files below a folder. The folders directly inside it are walked
// side by side (a walk handing folders to workers that wait), each worker
// keeping only its best n, and the bests are merged; every
// file carries its place in the order a single walk in name order would meet
// it, so among files of equal size the first found wins, exactly as in that
// single walk, and memory stays flat whatever the number of files. A file of
// several names is listed once, under the first of them: each walk keeps only
// the first it meets, and the ledger drops the rest once all walks are done
// (a walk's best n always holds the first names of the n largest files).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "base/paths.h"
#include "storage/pieces.h"
#include "storage/storage.h"

namespace vk::storage {
namespace {

// A file with its place in the single walk.
struct Found {
  std::uint64_t size = 0;
  Place at;
  FileId id;  // known only for a file that may have other names
  Entry entry;
};

// Larger first; of equal size, the one the single walk meets first.
struct Better {
  const Pieces* pieces = nullptr;  // none while only the folder's own files are met
  bool operator()(const Found& a, const Found& b) const {
    if (a.size != b.size) return a.size > b.size;
    return pieces ? pieces->Before(a.at, b.at) : a.at < b.at;
  }
};

void SetFigures(Found& f, const Amount& a) {
  f.size = static_cast<std::uint64_t>(a.size);
  f.entry.size = f.size;
  f.entry.allocated = static_cast<std::uint64_t>(a.allocated);
  f.entry.cloud = static_cast<std::uint64_t>(a.cloud);
}

// The best `keep` files so far, as a heap whose front is the worst of them.
// A file holds one place at most, though the walks of one worker may each
// have met it first: the one nearest the start of the single walk.
struct FileHeap {
  Better better;
  std::vector<Found> items;

  // Takes the file when fewer than `keep` are held, or in place of the worst
  // held one when it is better. The displaced entry's strings are reused, so
  // a full heap allocates nothing. `ledger` gives the figures of a file met
  // again under another name.
  void Offer(const std::string& dir, const FileInfo& f, Place at, std::size_t keep, const Ledger<Anywhere>& ledger) {
    const bool shares = MayShare(f);
    if (shares) {
      auto same = std::find_if(items.begin(), items.end(), [&](const Found& h) { return h.id == f.id; });
      if (same != items.end()) {
        if (better.pieces ? better.pieces->Before(at, same->at) : at < same->at) Name(*same, dir, f.name, at);
        if (auto truth = ledger.Truth(f.id)) SetFigures(*same, *truth);
        std::make_heap(items.begin(), items.end(), better);
        return;
      }
    }
    Found probe;
    probe.size = f.size;
    probe.at = at;
    if (items.size() < keep) {
      items.emplace_back();
    } else if (!items.empty() && better(probe, items.front())) {
      std::pop_heap(items.begin(), items.end(), better);
    } else {
      return;
    }
    Found& held = items.back();
    held.id = shares ? f.id : FileId{};
    Name(held, dir, f.name, at);
    held.entry.files = 1;
    SetFigures(held, AmountOf(f));
    std::push_heap(items.begin(), items.end(), better);
  }

  static void Name(Found& held, const std::string& dir, const std::string& name, Place at) {
    held.at = at;
    held.entry.name.assign(name);
    held.entry.path.assign(dir);
    JoinName(held.entry.path, name);
  }
};

}  // namespace

vk::Result<Largest> LargestFiles(Files& files, const std::string& path, std::int64_t n, const Ticker& now,
                                 std::optional<Time> changed_before, Split split) {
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

  Ledger<Anywhere> ledger(files);
  // Whether the walk `at.walk` keeps the file: the first of its names it meets.
  auto first = [&](const std::string& dir, const FileInfo& e, Place at) {
    return !MayShare(e) || ledger.Meet(e, at, {}, [&] {
      std::string p = dir;
      JoinName(p, e.name);
      return p;
    });
  };

  // The folder's own entries, in name order: files offered, folders kept for the workers.
  FileHeap mine;
  std::vector<std::string> folders{""};  // by the number of each entry, from 1; empty for files
  // A listing failure of the folder itself is passed over like any other.
  (void)files.Walk(folder, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (deadline.Passed()) return WalkStep::Stop;
    const auto top = static_cast<std::uint32_t>(folders.size());
    folders.emplace_back();
    if (err) {
      note(*err);
    } else if (e.dir) {
      folders.back() = dir;
      JoinName(folders.back(), e.name);
    } else if (!IsLink(e) && e.mtime.UnixNanos() < before && first(dir, e, {top, 0})) {
      mine.Offer(dir, e, {top, 0}, keep, ledger);
    }
    return WalkStep::SkipDir;
  });

  // Each worker keeps its own best n over the walks it makes.
  Pieces pieces(std::move(folders), split);
  std::vector<FileHeap> heaps(kMaxMeasurements, FileHeap{Better{&pieces}, {}});
  pieces.Run(heaps.size(), [&](const Pieces::Job& job) {
    if (deadline.Passed()) return;
    FileHeap& heap = heaps[job.worker];
    // Swapped for a link since it was listed: not followed, as the single walk would not.
    if (auto info = files.Lstat(job.path); !info || IsLink(*info) || !info->dir) return;
    std::uint64_t seq = 0;
    auto listed =
        files.Walk(job.path, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
          if (deadline.Passed()) return WalkStep::Stop;
          ++seq;
          if (err) {
            note(*err);
          } else if (e.dir) {
            if (!IsLink(e) && pieces.HandOff(job.piece, seq, dir, e.name)) return WalkStep::SkipDir;
          } else if (!IsLink(e) && e.mtime.UnixNanos() < before && first(dir, e, {job.piece, seq})) {
            heap.Offer(dir, e, {job.piece, seq}, keep, ledger);
          }
          return WalkStep::Continue;
        });
    if (!listed) note(listed.error());  // a folder that vanished meanwhile is passed over
  });

  std::vector<Found> all = std::move(mine.items);
  for (auto& heap : heaps) std::move(heap.items.begin(), heap.items.end(), std::back_inserter(all));
  // Names that turned out not to be their file's first go; a first name's
  // figures become the file's own where the listing's were stale.
  std::set<Place> lost;
  for (const auto& fix : ledger.Fixes([&](const Place&a, const Place&b) { return pieces.Before(a, b); }))
    if (fix.delta.files < 0) lost.insert(fix.at);
  std::erase_if(all, [&](const Found& f) { return lost.contains(f.at); });
  for (auto& f : all)
    if (f.id.Known())
      if (auto truth = ledger.Truth(f.id)) SetFigures(f, *truth);
  std::sort(all.begin(), all.end(), Better{&pieces});
  if (all.size() > keep) all.resize(keep);
  Largest out;
  out.partial = deadline.Passed() || too_deep;
  out.files.reserve(all.size());
  for (auto& f : all) out.files.push_back(std::move(f.entry));
  return out;
}

}  // namespace vk::storage
