#pragma once
// WMI in memory: every query answers the rows (or the error) the test set,
// optionally only once the test opens the gate, and each query is recorded.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wmi.h"

namespace vk::fakes {

class FakeWmi final : public Wmi {
 public:
  Result<std::vector<wmi::Row>> answer = std::vector<wmi::Row>{};

  // Queries wait until Open() while the gate is closed.
  void Close();
  void Open();
  // Blocks until `n` queries have answered.
  void WaitAnswered(int n);
  std::vector<std::string> Queries() const;

  Result<std::vector<wmi::Row>> Query(std::string_view wql) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool closed_ = false;
  int answered_ = 0;
  std::vector<std::string> queries_;
};

}  // namespace vk::fakes
