#pragma once
// Duplicate files below a folder: files of one size whose bytes are the same,
// found by size, then by a block at each end, then by a full hash; and the
// copies a user gives up, moved to the Recycle Bin once proven right then to
// hold the same bytes as the copy kept. Links are never followed, a file of
// several names is one file, and nothing in Windows' own folders or in an
// installed program's folder is ever offered or moved.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/files.h"
#include "platform/recyclebin.h"
#include "platform/sys.h"
#include "storage/chooser.h"
#include "storage/storage.h"

namespace vk::duplicates {

inline constexpr std::size_t kBlock = 4096;     // read at each end of a file before any full read
inline constexpr std::size_t kChunk = 1 << 20;  // one read of a full pass
inline constexpr int kWorkers = 4;              // files read at once
inline constexpr std::chrono::milliseconds kProgressEvery{100};

struct Options {
  std::uint64_t min_size = 1;  // smaller files are left out; empty ones always are
  bool include_hidden = true;
};
// The options as the page sends them ({"minSize", "includeHidden"}); null
// gives the defaults. A wrong one is a usage error.
Result<Options> ParseOptions(const Json& j);

struct Copy {
  std::string path;
  Time modified;
};
struct Group {
  std::uint64_t size = 0;
  std::uint64_t wasted = 0;  // size x (copies - 1)
  std::vector<Copy> files;   // in name order
};
Json ToJson(const Group& g);

struct Search {
  std::string path;
  std::vector<Group> groups;  // largest waste first, then by first path; JSON null when empty
  std::uint64_t wasted_bytes = 0;
  std::int64_t files_scanned = 0;  // regular files the walk met, each once
  std::uint64_t bytes_read = 0;
  bool partial = false;  // stopped: only the groups confirmed by then
  std::int64_t skipped = 0;
};
Json ToJson(const Search& s);

struct Progress {
  std::string_view phase;  // "walking", "comparing", "hashing", "done"
  std::int64_t files_done = 0;
  std::int64_t files_total = 0;  // 0 while walking: not known yet
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};
Json ToJson(const Progress& p);
// Called at most once per kProgressEvery, and once at the end with "done".
using ProgressFn = std::function<void(const Progress&)>;

// Folders whose files are never offered or moved: Windows' own and those of
// the installed programs. Compared without regard to case on Windows, by
// whole names.
class Excluded {
 public:
  Excluded() = default;
  explicit Excluded(const std::vector<std::string>& folders);
  // Whether the folder at `path` is one of them.
  bool Is(std::string_view path) const;
  // Whether `path` is one of them or lies below one.
  bool Holds(std::string_view path) const;

 private:
  std::vector<std::string> folders_;  // cleaned, in the case they are compared in, sorted
};
// SystemRoot, ProgramFiles, ProgramFiles(x86), ProgramData and every
// installed program's location from the uninstall keys.
Excluded ProgramFolders(const Sys& sys);

// What a search works with besides the folder.
struct Searching {
  Options options;
  const Excluded* excluded = nullptr;  // none when null
  ProgressFn progress;
  std::stop_token stop;
  const storage::Ticker* now = &storage::Steady();
};

// The groups below the folder at `path`, walked and read through `files`.
Result<Search> Find(Files& files, const std::string& path, const Searching& how);
// The same with the sizes from the drive's table where the chooser has one
// for the folder (no walk); the files are read through its walker.
Result<Search> Find(storage::FilesChooser& chooser, const std::string& path, const Searching& how);

// One search at a time: a new one stops the one before.
class Searches {
 public:
  // The stop token of a new search; the search before it is asked to stop.
  std::stop_token Begin();
  // Stops the search under way, if any.
  void Cancel();

 private:
  std::mutex mu_;
  std::stop_source current_{std::nostopstate};
};

struct Refused {
  std::string path;
  std::string reason;
};
struct Recycled {
  std::vector<std::string> recycled;  // JSON [] when empty
  std::uint64_t freed = 0;
  std::vector<Refused> refused;  // JSON [] when empty
};
Json ToJson(const Recycled& r);

// Each path of `remove` that is a copy of `keep` right now (the same size and
// bytes, and not `keep` under another name) goes to the bin; the rest stay,
// each with its reason. A missing `keep`, or `keep` among `remove`, is an
// error and nothing moves.
Result<Recycled> Recycle(Files& files, RecycleBin* bin, const std::string& keep, const std::vector<std::string>& remove,
                         const Excluded& excluded);

}  // namespace vk::duplicates
