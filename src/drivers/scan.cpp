#include "drivers/scan.h"

#include <set>

#include "base/json.h"

namespace vk::drivers {

Json ToJson(const DriverScanState& s) {
  Json j;
  j["updates"] = ToJson(s.updates);
  j["checkedAt"] = s.checked_at;
  j["checking"] = s.checking;
  if (!s.error.empty()) j["error"] = s.error;
  return j;
}

bool DriverScan::Begin(bool force, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  if (state_.checking) return false;
  if (state_.checked_at != 0 && now_ms - state_.checked_at < kScanFreshMs && !force) return false;
  state_.checking = true;
  return true;
}

void DriverScan::Finish(const Result<std::vector<Update>>& outcome, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  state_.checking = false;
  if (!outcome) {
    state_.error = outcome.error().message;
    return;
  }
  state_.error.clear();
  state_.updates = *outcome;
  state_.checked_at = now_ms;
}

DriverScanState DriverScan::Snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void DriverScan::Remove(const std::vector<std::string>& titles) {
  std::set<std::string> gone(titles.begin(), titles.end());
  std::lock_guard lock(mutex_);
  std::erase_if(state_.updates, [&](const Update& u) { return gone.contains(u.title); });
}

}  // namespace vk::drivers
