#pragma once
// The preferences the program keeps between runs, in state.json.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"

namespace vk {
struct Files;
struct Sys;
}  // namespace vk

namespace vk::state {

// The page's colours: light always, or dark when Windows is set to dark.
inline constexpr const char* kLight = "light";
inline constexpr const char* kMatchSystem = "system";
inline constexpr const char* kAppearanceChoice = "appearance must be \"light\" or \"system\"";

struct Data {
  Time last_tidy;                   // zero: never
  std::int64_t reminder_days = 14;  // 0 switches reminders off
  bool welcomed = false;
  std::vector<std::string> cleanup_keep;  // the cleanup's keep list, in the order added
  std::string appearance = kLight;        // kLight or kMatchSystem

  // Whole days since the last tidy-up, or -1 when there was none.
  std::int64_t DaysSinceTidy(const Time& now) const;
};

struct Prefs {
  bool welcomed = false;
  std::int64_t reminder_days = 0;
  std::int64_t days_since_tidy = -1;
  std::string appearance = kLight;
};
Json ToJson(const Prefs& p);

// state.json: the three keys in order, two-space indent, no final newline; then
// "appearance" while it is not the light default, then "cleanupKeep" while the
// keep list holds anything, so the file of everyone who changes neither stays
// exactly as it was.
std::string Serialize(const Data& d);
// Keys in any order and letter case, unknown keys ignored; nullopt when the text is not a valid record.
// A valid record replaces the defaults whole: a missing key reads as zero.
std::optional<Data> Parse(std::string_view text);

// The settings folder joined with "state.json".
std::string Path(const Sys& sys);

inline constexpr const char* kReminderRange = "reminder must be between 0 and 365 days";

class Store {
 public:
  // Never fails: a missing, unreadable or unparsable file gives the defaults.
  // An empty path means Path(sys).
  static std::unique_ptr<Store> Open(const Sys& sys, std::string path = {});

  Data Get() const;
  Status MarkTidy(const Time& when);
  Status MarkWelcomed();
  Status SetReminderDays(std::int64_t days);
  Status SetAppearance(const std::string& appearance);
  // An entry already on the list, or one not on it, changes nothing.
  Status AddCleanupKeep(const std::string& entry);
  Status RemoveCleanupKeep(const std::string& entry);
  const std::string& Path() const { return path_; }

 private:
  Store(Files& files, std::string path, Data data) : files_(files), path_(std::move(path)), data_(std::move(data)) {}
  template <class Change>
  Status Save(Change change);

  mutable std::mutex mu_;
  Files& files_;
  const std::string path_;
  Data data_;
};

}  // namespace vk::state
