#pragma once
// The storage advisor: at most ten concrete suggestions for freeing space on
// one drive, biggest first, from five producers that run side by side.
// Read-only; it never reports an error, a producer drops what it cannot establish.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cleanup/cleanup.h"
#include "mover/mover.h"
#include "oldver/oldver.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "snapshots/snapshots.h"
#include "storage/storage.h"

namespace vk {
struct Env;
struct Files;
}  // namespace vk

namespace vk::advisor {

inline constexpr std::uint64_t kMiB100 = 104'857'600;  // cleanup, Recycle Bin, upgrade leftovers, destination reserve
inline constexpr std::uint64_t kMiB500 = 524'288'000;
inline constexpr std::uint64_t kGiB1 = 1'073'741'824;  // smallest program worth a move
inline constexpr std::uint64_t kGiB2 = 2'147'483'648;  // smallest hibernation file
inline constexpr std::uint64_t kGiB3 = 3'221'225'472;  // smallest program worth uninstalling
inline constexpr std::chrono::nanoseconds kFolderLimit{25'000'000'000};
inline constexpr std::size_t kMaxMoves = 5;
inline constexpr std::size_t kMaxUninstalls = 3;
inline constexpr std::size_t kNamedTargets = 3;
inline constexpr std::size_t kMaxSuggestions = 10;
// A folder grown by more than this, or by more than a tenth of its drive,
// since a snapshot at least kGrowthAge old is worth a look; at most
// kMaxGrowths such folders are told.
inline constexpr std::uint64_t kGiB5 = 5'368'709'120;
inline constexpr std::int64_t kGrowthAge = 7 * 86'400'000'000'000;  // a week, in nanoseconds
inline constexpr std::size_t kMaxGrowths = 3;

// One other drive: where a program or folder could go.
struct Drive {
  std::string mount;
  std::uint64_t free = 0;
};

struct Options {
  std::string drive;  // the drive to free, such as "C:" (a mount path on Linux)
  std::vector<Drive> others;
  bool is_admin = false;
  std::uint64_t drive_size = 0;  // its whole size; 0 when unknown
};

struct Suggestion {
  std::string id;
  std::string title;
  std::string detail;
  std::uint64_t size = 0;
  std::string action;  // "cleanup", "move", "uninstall", "review" or "manual"
  std::string view;    // "cleanup", "move", "apps", "storage" or empty
  std::string path;
  std::string dest;
  std::string safety;  // "safe", "review" or "careful"
};
Json ToJson(const Suggestion& s);
// An empty list is absent: JSON null.
Json ToJson(const std::vector<Suggestion>& list);

// One entry of the folder table. `path` makes the folder from the user's
// profile and local application-data folders; empty when its base is unknown.
struct FolderRule {
  std::string id;
  std::string title;
  std::string detail;
  std::function<std::string(const std::string& profile, const std::string& local)> path;
  std::uint64_t min = 0;
  std::string action;
  std::string safety;
};
const std::vector<FolderRule>& WindowsFolderRules();
// The Linux counterparts from the same table: folders below HOME, no Docker.
const std::vector<FolderRule>& LinuxFolderRules();

// What the advisor reads of the system and of the other modules. Every
// function may be called from several threads at once.
struct Sources {
  Files* files = nullptr;
  const Env* env = nullptr;
  std::string profile_var;  // names the user's profile folder: USERPROFILE, or HOME on Linux
  std::string local_var;    // names the local application-data folder; empty where there is none
  const std::vector<FolderRule>* rules = nullptr;
  std::string system_drive;  // where the cleanup targets and Windows live
  std::string system_root;   // holds hiberfil.sys and the upgrade leftovers; empty where there are none
  std::function<std::vector<cleanup::TargetReport>(bool elevated)> cleanup_scan;
  std::function<vk::Result<std::vector<mover::Install>>()> installs;
  std::function<std::vector<oldver::App>()> apps;
  std::function<Status(const std::string& mount)> check_dest;
  std::function<storage::Size(const std::string& path, std::chrono::nanoseconds limit)> size_of;
  // The drive a path lies on ("C:" of C:\Users); empty when it names none.
  std::function<std::string(const std::string& path)> volume_of;
  // The stored snapshots and the clock that tells their age; without them no
  // growth is told. `root_of` names the folder a drive's snapshots are of
  // (C:\ of C:), empty for none.
  std::optional<snapshots::Store> snapshots;
  const Clock* clock = nullptr;
  std::function<std::string(const std::string& drive)> root_of;
};

// The running system's sources (native.cpp, with volume_windows.cpp or volume_posix.cpp).
Sources NativeSources(const Sys& sys);

// At most kMaxSuggestions, largest first; empty when there is nothing to suggest.
std::vector<Suggestion> Suggest(const Sources& src, const Options& opts);

std::vector<Suggestion> CleanupSuggestions(const Sources& src, const Options& opts);
std::vector<Suggestion> AppSuggestions(const Sources& src, const Options& opts);
std::vector<Suggestion> FolderSuggestions(const Sources& src, const Options& opts);
std::vector<Suggestion> SystemSuggestions(const Sources& src, const Options& opts);
// From the stored snapshots of the drive's root alone, with no walk: the
// folders that grew by more than kGiB5 or a tenth of the drive since the
// newest snapshot at least kGrowthAge old, to the newest of all; of a folder
// and one inside it that both grew so, the one inside.
std::vector<Suggestion> GrowthSuggestions(const Sources& src, const Options& opts);

// Sorted by size, largest first, equal sizes keeping their order; then cut to kMaxSuggestions.
std::vector<Suggestion> Rank(std::vector<Suggestion> list);

// The mount of the roomiest other drive that can hold `size` with room to
// spare and passes the destination check; empty when none does.
std::string BestDest(const Sources& src, const std::vector<Drive>& others, std::uint64_t size);

// SystemDrive in upper case, or "C:" when it is unset or empty.
std::string SystemDrive(const Env& env);

// Whether the path lies on the drive, ignoring case.
bool OnDrive(const Sources& src, const std::string& path, const std::string& drive);

// Below 1024 "%d B", else one decimal of the largest fitting power of 1024: "1.5 MB".
std::string HumanBytes(std::uint64_t n);

// SizeOf of the folder, its sub-folders measured side by side (at most
// storage::kMaxMeasurements at once) within the one limit.
storage::Size SizeSideBySide(Files& files, const std::string& path, std::chrono::nanoseconds limit,
                             const storage::Ticker& now = storage::Steady());

// Platform pieces (volume_windows.cpp, volume_posix.cpp).
std::string VolumeOf(const Sys& sys, const std::string& path);
std::string NativeSystemDrive(const Sys& sys);
std::string NativeSystemRoot(const Sys& sys);
const std::vector<FolderRule>& NativeFolderRules();
std::string_view NativeProfileVar();
std::string_view NativeLocalVar();

}  // namespace vk::advisor
