#pragma once
// Snapshots of a folder's sizes: every folder below it with its size, bytes
// on disk and files, kept in the settings folder, and what changed between
// two of them. A snapshot holds folder names and figures only, never file names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/files.h"
#include "storage/storage.h"

namespace vk {
struct Sys;
}  // namespace vk

namespace vk::snapshots {

// A tree of up to this many folders is kept whole, at every depth.
inline constexpr std::size_t kKeptWhole = 20'000;
// What a larger tree's file is held near: its smallest folders are folded
// into their parents until it fits (about 70,000 folders).
inline constexpr std::size_t kFoldedSize = 2'000'000;
inline constexpr std::size_t kAutomaticKept = 12;                    // of each drive
inline constexpr std::uint64_t kAllSnapshots = 50ull << 20;          // every file together
inline constexpr std::int64_t kAutomaticEvery = 86'400'000'000'000;  // a day, in nanoseconds
inline constexpr std::size_t kMaxChanges = 200;

inline constexpr const char* kBadId = "that is not a snapshot id";
inline constexpr const char* kNoSuchSnapshot = "there is no snapshot with that id";

// One folder of a snapshot. Folders come in the order of a walk in name
// order: a folder before what it holds, each folder's sub-folders in name order.
struct Folder {
  std::string name;  // "" for the snapshot's folder itself
  std::uint32_t parent = 0;
  // Below the folder, each file once.
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::int64_t files = 0;
  bool folded = false;  // some folders below it are kept only as part of it
};

struct Snapshot {
  std::string id;
  std::string path;
  Time taken;  // UTC
  bool automatic = false;
  std::int64_t skipped = 0;
  std::vector<Folder> folders;  // never empty: the first is the folder itself
};

// A snapshot from an AnalyzeTree walk that listed every folder; a very
// large tree's smallest folders are folded into their parents.
Snapshot FromTree(const storage::Tree& tree, const Time& taken, bool automatic);
// Folds the smallest folders (each with everything below it) into their
// parents until the file would take about `target` bytes; never below
// `keep` folders.
void Fold(Snapshot& s, std::size_t target = kFoldedSize, std::size_t keep = kKeptWhole);

// The stored form: a checksummed binary file.
std::string Encode(const Snapshot& s);
// A damaged or foreign file is an error that says why.
Result<Snapshot> Decode(std::string_view bytes);

// What the start of a file says of its snapshot, read without the rest and
// unchecked: enough to choose which to keep, to compare or to take.
struct Heading {
  std::string id;
  std::string path;
  Time taken;
  bool automatic = false;
  std::uint64_t bytes = 0;  // the file's size
};
inline constexpr std::size_t kHeadingBytes = 70'000;  // room for any path
Result<Heading> DecodeHeading(std::string_view start);

// What ListSnapshots and TakeSnapshot answer of one snapshot.
struct Info {
  std::string id;
  std::string path;
  Time taken;
  std::uint64_t total = 0;
  std::int64_t files = 0;
  std::uint64_t allocated = 0;
  bool automatic = false;
  std::int64_t skipped = 0;
  std::string error;        // a file that cannot be read: why
  std::uint64_t bytes = 0;  // the file's size; not sent
};
Json ToJson(const Info& i);
// Newest first; JSON null when empty.
Json ToJson(const std::vector<Info>& list);
Info InfoOf(const Snapshot& s);

// Whether `id` has the form of a snapshot's id, which names a file of the
// snapshots folder and never reaches outside it.
bool ValidId(std::string_view id);

// The snapshots folder of the settings folder.
std::string Dir(const Sys& sys);

// The snapshots of one folder of the settings folder.
class Store {
 public:
  Store(Files& files, std::string dir) : files_(&files), dir_(std::move(dir)) {}

  // Every snapshot, newest first; a file that cannot be read is listed with
  // its error, never left out.
  std::vector<Info> List() const;
  // The headings of the files that have one, newest first.
  std::vector<Heading> Headings() const;
  Result<Snapshot> Load(const std::string& id) const;
  // Gives the snapshot an id, writes it whole, then keeps the last
  // kAutomaticKept automatic ones of its folder, and all together within
  // kAllSnapshots: the oldest automatic ones go first, then the oldest taken
  // by hand, never the one just saved.
  Result<Info> Save(Snapshot s) const;
  Status Delete(const std::string& id) const;
  // Whether an automatic snapshot of `folder` is due at `now`: none of its
  // automatic ones is less than a day old.
  bool Due(const std::string& folder, const Time& now) const;

 private:
  std::string PathOf(const std::string& id) const;
  // The snapshot files' ids with their entries.
  std::vector<std::pair<std::string, FileInfo>> Entries() const;
  void Keep(const Snapshot& saved) const;

  Files* files_;
  std::string dir_;
};

// How a folder fared between two snapshots.
enum class Kind { Grew, Shrank, New, Gone };

struct Change {
  std::string path;
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  std::int64_t change = 0;
  Kind kind = Kind::Grew;
};

Json ToJson(const Change& ch);

// Every folder below the two snapshots' folder whose size changed, a folder
// on one side only counting 0 on the other. Each comes before the folders it
// holds, and those follow it at once. A folder that one side keeps only as
// part of its parent (folded) is compared at the parent's level: it and the
// folders below it are not listed, and the parent's change covers them.
std::vector<Change> Diff(const Snapshot& older, const Snapshot& newer);

struct Comparison {
  std::string path;
  Time from;
  Time to;
  std::int64_t total_change = 0;
  std::vector<Change> changes;  // largest change first, at most kMaxChanges
  std::string from_id;
  std::string to_id;  // empty: the folder as it is now
  std::int64_t omitted = 0;
};
// The older with the newer, whichever order they are given in; snapshots of
// two different folders are an error.
Result<Comparison> Compare(const Snapshot& a, const Snapshot& b);
Json ToJson(const Comparison& c);

}  // namespace vk::snapshots
