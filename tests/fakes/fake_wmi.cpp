#include "fakes/fake_wmi.h"

namespace vk::fakes {

void FakeWmi::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void FakeWmi::Open() {
  std::lock_guard lock(mutex_);
  closed_ = false;
  cv_.notify_all();
}

void FakeWmi::WaitAnswered(int n) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return answered_ >= n; });
}

std::vector<std::string> FakeWmi::Queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

Result<std::vector<wmi::Row>> FakeWmi::Query(std::string_view wql) {
  std::unique_lock lock(mutex_);
  queries_.emplace_back(wql);
  cv_.wait(lock, [&] { return !closed_; });
  ++answered_;
  cv_.notify_all();
  return answer;
}

}  // namespace vk::fakes
