#pragma once
// What fills a folder: its children with the space each takes and a line on
// what well-known folders are, and the largest files anywhere below it.
// Read-only; links are never followed or counted.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_text.h"
#include "base/time.h"
#include "platform/files.h"
#include "storage/ledger.h"
#include "storage/pieces.h"

namespace vk::storage {

inline constexpr std::chrono::seconds kTimeLimit{240};  // one analysis or search
inline constexpr int kMaxMeasurements = 8;              // folder measurements at once
inline constexpr std::int64_t kDefaultLargest = 50;     // what LargestFiles shows

// One child of an analysed folder, or one file found by LargestFiles. A file
// of several names counts at one of them only; its others add nothing.
struct Entry {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::int64_t files = 0;
  bool is_dir = false;
  std::string hint;
  std::uint64_t allocated = 0;  // on disk
  std::uint64_t cloud = 0;      // of the size, what is online only
};

// The analysis of one folder.
struct Analysis {
  std::string path;
  std::uint64_t total = 0;
  std::vector<Entry> entries;  // largest first; JSON null when empty
  bool partial = false;
  std::int64_t skipped = 0;
  std::uint64_t allocated = 0;
  std::uint64_t cloud = 0;
};

Json ToJson(const Entry& e);
Json ToJson(const Analysis& r);
// Adds to the entry's figures (a change may be negative).
void Add(Entry& e, const Amount& a);

// A monotonic clock. Deadlines are looked at for every entry a walk meets, so
// they read this rather than the wall clock; tests pass their own.
using Ticker = std::function<std::chrono::steady_clock::time_point()>;
const Ticker& Steady();

struct Deadline {
  std::chrono::steady_clock::time_point at;
  const Ticker* now;
  bool Passed() const { return (*now)() >= at; }
};

// The children of the folder at `path` with their sizes, at most
// kMaxMeasurements folders measured at once, all within kTimeLimit; `split`
// says when a walk hands a folder it meets to another worker.
vk::Result<Analysis> Analyze(Files& files, const std::string& path, const Ticker& now = Steady(),
                             Split split = Split::WhenIdle);

// What a walk below one path counted.
struct Measure {
  Amount counted;
  std::int64_t skipped = 0;  // places that failed to be read
};
// The walk below `path`, in name order, as the answer's walk number `walk`: a
// file of several names counts at the first of them the walk meets, and
// `ledger` learns of it, to settle the answer once every walk has ended. With
// `pieces`, a folder it hands off there is left to another walk.
Measure MeasureFolder(Files& files, const Deadline& deadline, const std::string& path, Ledger<Anywhere>& ledger,
                      std::uint32_t walk, Pieces* pieces = nullptr);

// The bytes below `path`, and whether the walk finished within `limit`.
struct Size {
  std::uint64_t bytes = 0;
  bool finished = false;
};
Size SizeOf(Files& files, const std::string& path, std::chrono::nanoseconds limit, const Ticker& now = Steady());
// The same as one of the walks of an answer that `ledger` keeps.
Size SizeOf(Files& files, const std::string& path, std::chrono::nanoseconds limit, const Ticker& now,
            Ledger<Anywhere>& ledger, std::uint32_t top);

// The line on what a well-known folder is, from the path's text alone; empty
// for any other path.
std::string Describe(std::string_view path);

// A symbolic link, junction, mount point or other link-like reparse point.
bool IsLink(const FileInfo& info);

// The n largest files below `path` (n <= 0 keeps kDefaultLargest), largest
// first, and whether the search is not whole: the time limit cut it short, or
// folders lay beyond the system's path limit (which Analyze counts as skipped).
struct Largest {
  std::vector<Entry> files;  // JSON [] when empty
  bool partial = false;
};
Json ToJson(const Largest& l);
// `changed_before`, when set, keeps only files last changed before that time.
vk::Result<Largest> LargestFiles(Files& files, const std::string& path, std::int64_t n, const Ticker& now = Steady(),
                                 std::optional<Time> changed_before = std::nullopt, Split split = Split::WhenIdle);

// A folder as a tree to a depth, with its bytes by file type: what the
// pictures of a drive draw.
inline constexpr std::size_t kTreeChildren = 60;  // children a folder keeps; the rest are one node
inline constexpr int kDefaultTreeDepth = 3;
inline constexpr int kMaxTreeDepth = 6;
inline constexpr std::size_t kTreeTypes = 20;  // extensions named; the rest are one entry

struct TreeNode {
  std::string name;  // "" for the node of the rest
  std::uint64_t size = 0;
  std::int64_t files = 0;
  bool is_dir = false;
  bool other = false;              // the children past the largest kTreeChildren, as one
  std::vector<TreeNode> children;  // a folder above the depth: largest first, summing to its size
  std::uint64_t allocated = 0;
  Place place;  // a file's place in the walk; not sent
};
Json ToJson(const TreeNode& n);

struct TypeShare {
  std::string ext;  // lower case with its dot (".mp4"); "" for none
  std::uint64_t bytes = 0;
  std::int64_t files = 0;
  bool other = false;  // every extension past the largest kTreeTypes
};

// One folder below an analysed one, with what the files directly in it add
// (each file once, as the tree counts it): what a snapshot keeps.
struct FolderRow {
  std::string name;          // "" for the analysed folder itself
  std::uint32_t parent = 0;  // the row of the folder that holds it; the first row's own
  Amount own;
};

struct Tree {
  std::string path;
  std::uint64_t total = 0;
  bool partial = false;
  std::int64_t skipped = 0;
  TreeNode tree;
  std::vector<TypeShare> types;  // largest first, then the rest as one
  std::uint64_t old_bytes = 0;   // files not changed for a year
  std::uint64_t allocated = 0;
  std::uint64_t cloud = 0;
  // Not sent: whether the walk ran out of time, and with `every_folder` every
  // folder at every depth, in the order of a single walk in name order (a
  // folder before what it holds, sub-folders in name order).
  bool timed_out = false;
  std::vector<FolderRow> folders;
};
Json ToJson(const Tree& t);
// ToJson's text, written straight from the tree: a drive's tree is megabytes
// of text and would take several times that as a value.
JsonText ToJsonText(const Tree& t);

// `depth` from 1 to kMaxTreeDepth: the root's children are at depth 1, and a
// folder at the depth has no children of its own in the answer.
vk::Result<Tree> AnalyzeTree(Files& files, const std::string& path, int depth, const Time& now,
                             const Ticker& ticker = Steady(), bool every_folder = false, Split split = Split::WhenIdle);

// Records a file table left out make an answer partial, as places a walk
// cannot read do.
void AddSkipped(Analysis& a, std::int64_t skipped);
void AddSkipped(Largest& l, std::int64_t skipped);
void AddSkipped(Tree& t, std::int64_t skipped);

// The checks both searches start with: the cleaned path of a folder that is there.
vk::Result<std::string> ChosenFolder(Files& files, const std::string& path);

}  // namespace vk::storage
