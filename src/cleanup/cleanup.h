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
  std::string error;  // left out of the JSON when empty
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

// Every target measured, largest first (catalogue order among equals).
std::vector<TargetReport> Scan(Context& ctx, bool elevated);
std::vector<TargetReport> Scan(const Sys& sys, bool elevated);

// The requested targets cleaned, in catalogue order; empty when no id matches.
std::vector<CleanResult> Clean(Context& ctx, const std::vector<std::string>& ids, bool elevated);
std::vector<CleanResult> Clean(const Sys& sys, const std::vector<std::string>& ids, bool elevated);

// Whether Windows waits for a restart to finish installing updates.
bool RebootPending(reg::Registry& registry);

inline constexpr const char* kNeedsAdmin = "needs admin rights";
inline constexpr const char* kRestartFirst =
    "Windows is waiting for a restart to finish updating. Restart first, then clean this";

}  // namespace vk::cleanup
