#pragma once
// The background search for driver updates: the state of the last search,
// kept for the life of the service object.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "drivers/drivers.h"

namespace vk::drivers {

struct DriverScanState {
  std::vector<Update> updates;  // the last successful search's
  std::int64_t checked_at = 0;  // ms since 1970 of that success; 0: never
  bool checking = false;
  std::string error;  // the last failure's message, until a success
};

Json ToJson(const DriverScanState& s);

inline constexpr std::int64_t kScanFreshMs = 6LL * 60 * 60 * 1000;

// One search at a time; every method holds the mutex for its whole work.
class DriverScan {
 public:
  // Whether the caller is to start a search now; if so, the state is checking.
  bool Begin(bool force, std::int64_t now_ms);
  // A search's outcome; a failure keeps the last good result and its time.
  void Finish(const Result<std::vector<Update>>& outcome, std::int64_t now_ms);
  DriverScanState Snapshot() const;
  // Drops every update whose title is one of these.
  void Remove(const std::vector<std::string>& titles);

 private:
  mutable std::mutex mutex_;
  DriverScanState state_;
};

}  // namespace vk::drivers
