// The largest files below a folder, found in one walk that holds only the
// best n so far.
#include <algorithm>

#include "storage/storage.h"

namespace vk::storage {
namespace {

// The files held so far as a min-heap by size: the smallest is at the front.
struct FileHeap {
  std::vector<Entry> items;

  static bool Less(const Entry& a, const Entry& b) { return a.size < b.size; }
  // std's heap functions keep the greatest first; inverting the order keeps the smallest.
  static bool Greater(const Entry& a, const Entry& b) { return Less(b, a); }

  // Takes the file when fewer than `keep` are held, or in place of the
  // smallest held one when that is strictly smaller. The displaced entry's
  // strings are reused, so a full heap allocates nothing.
  void Offer(const std::string& dir, const std::string& name, std::uint64_t size, std::size_t keep) {
    if (items.size() < keep) {
      items.emplace_back();
      Set(items.back(), dir, name, size);
      std::push_heap(items.begin(), items.end(), Greater);
    } else if (items.front().size < size) {
      std::pop_heap(items.begin(), items.end(), Greater);
      Set(items.back(), dir, name, size);
      std::push_heap(items.begin(), items.end(), Greater);
    }
  }

  static void Set(Entry& e, const std::string& dir, const std::string& name, std::uint64_t size) {
    e.name.assign(name);
    e.path.assign(dir);
    JoinName(e.path, name);
    e.size = size;
    e.files = 1;
  }

  // The held files, largest first.
  std::vector<Entry> Take() && {
    std::sort_heap(items.begin(), items.end(), Greater);
    return std::move(items);
  }
};

}  // namespace

vk::Result<Largest> LargestFiles(Files& files, const std::string& path, std::int64_t n, const Ticker& now) {
  std::string folder = TRY(ChosenFolder(files, path));
  Deadline deadline{now() + kTimeLimit, &now};
  const std::size_t keep = static_cast<std::size_t>(n > 0 ? n : kDefaultLargest);

  FileHeap heap;
  bool too_deep = false;
  // A listing failure of the folder itself is passed over like any other.
  (void)files.Walk(folder, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (deadline.Passed()) return WalkStep::Stop;
    if (!err && !IsLink(e) && !e.dir) heap.Offer(dir, e.name, e.size, keep);
    // Unreadable places are passed over, but a folder beyond the system's
    // path limit may hold the largest file of all: the answer is not whole.
    if (err && err->code == kErrFilenameTooLong) too_deep = true;
    return WalkStep::Continue;
  });
  Largest out;
  out.partial = deadline.Passed() || too_deep;
  out.files = std::move(heap).Take();
  return out;
}

}  // namespace vk::storage
