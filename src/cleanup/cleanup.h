#pragma once
// Cleanup: the catalogue of temporary-file and cache places, the engine that
// measures and empties them, the Recycle Bin and the restart test.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "cleanup/keep.h"
#include "platform/recyclebin.h"
#include "platform/sys.h"

namespace vk {
struct Env;
struct Files;
struct FileInfo;
}  // namespace vk

namespace vk::reg {
struct Registry;
}

namespace vk::cleanup {

// The measurement of one target.
struct TargetReport {
  std::string id;
  std::string name;
  std::string description;
  bool requires_admin = false;
  bool available = false;
  std::uint64_t bytes = 0;
  std::int64_t files = 0;
  std::uint64_t kept_bytes = 0;  // the keep list's share, left out of bytes and files;
  std::int64_t kept_files = 0;   // both left out of the JSON while nothing is kept
  std::string error;             // left out of the JSON when empty
};
Json ToJson(const TargetReport& r);
Json ToJson(const std::vector<TargetReport>& list);

// The outcome of cleaning one target.
struct CleanResult {
  std::string id;
  std::uint64_t freed_bytes = 0;
  std::int64_t deleted = 0;
  std::int64_t skipped = 0;
  std::string error;  // left out of the JSON when empty
};
Json ToJson(const CleanResult& r);
// An empty list is absent: JSON null.
Json ToJson(const std::vector<CleanResult>& list);

// The temporary folder as the system reports it (Env::TempFolder), before the
// trailing-separator rule.
std::string TempPath(const Env& env);

// What the catalogue and the engine use of the system. `sys` needs env, clock
// and files; a null registry reads as "no restart pending".
struct Context {
  Sys sys;
  RecycleBin* bin = nullptr;  // null: no Recycle Bin on this system
  std::function<std::string()> temp_path;
  KeepRules keep;  // what no pass may delete
};

struct Measure {
  std::uint64_t bytes = 0;
  std::int64_t files = 0;
};

inline constexpr std::int64_t kDay = 86'400'000'000'000;  // nanoseconds

// One catalogue entry.
struct Target {
  std::string id;
  std::string name;
  std::string description;
  bool requires_admin = false;
  std::int64_t min_age = 0;                         // nanoseconds; 0: no age limit
  std::function<std::vector<std::string>()> roots;  // absent when scan_fn and clean_fn do the work
  std::function<Status()> guard;                    // optional
  std::function<Result<Measure>()> scan_fn;         // optional
  std::function<Result<Measure>()> clean_fn;        // optional
};

// The eleven entries in catalogue order, built anew from the environment.
std::vector<Target> Targets(Context& ctx);

// Each pattern expanded in turn (`*` is the wildcard), matches appended in order.
std::vector<std::string> GlobAll(Files& files, const std::vector<std::string>& patterns);

// Every target measured, largest first (catalogue order among equals). `keep`
// holds the keep list's entries.
std::vector<TargetReport> Scan(Context& ctx, bool elevated);
std::vector<TargetReport> Scan(const Sys& sys, bool elevated, const std::vector<std::string>& keep = {});

// The requested targets cleaned, in catalogue order; empty when no id matches.
std::vector<CleanResult> Clean(Context& ctx, const std::vector<std::string>& ids, bool elevated);
std::vector<CleanResult> Clean(const Sys& sys, const std::vector<std::string>& ids, bool elevated,
                               const std::vector<std::string>& keep = {});

// The catalogue's ids, in order.
std::vector<std::string> TargetIds(const Sys& sys);

// What a clean of one target would delete at this moment, by the same rules.
struct PreviewOptions {
  std::int64_t offset = 0;
  std::int64_t limit = 500;  // 1 to kMaxPreviewLimit
  std::string filter;        // kept only: names that contain it, any letter case
};
inline constexpr std::int64_t kMaxPreviewLimit = 5000;

struct PreviewFile {
  std::string path;
  std::uint64_t bytes = 0;
  Time modified;
  bool kept = false;  // on the keep list: a clean leaves it
};

struct Preview {
  std::string id;
  std::int64_t total_files = 0;  // every file the filter lets through, kept ones included
  std::uint64_t total_bytes = 0;
  std::int64_t kept_files = 0;
  std::uint64_t kept_bytes = 0;
  std::int64_t offset = 0;
  std::vector<PreviewFile> files;  // largest first, then by path; one page of the list
};
Json ToJson(const Preview& p);

// Options from the JSON object an operation receives (null: the defaults).
Result<PreviewOptions> ParsePreviewOptions(const Json& j);

Result<Preview> PreviewTarget(Context& ctx, std::string_view id, const PreviewOptions& options, bool elevated);
Result<Preview> PreviewTarget(const Sys& sys, std::string_view id, const PreviewOptions& options, bool elevated,
                              const std::vector<std::string>& keep);

// Whether Windows waits for a restart to finish installing updates.
bool RebootPending(reg::Registry& registry);

inline constexpr const char* kNeedsAdmin = "needs admin rights";
inline constexpr const char* kRestartFirst =
    "Windows is waiting for a restart to finish updating. Restart first, then clean this";

}  // namespace vk::cleanup
