#pragma once
// A process table the test writes, with counters for what was asked of it.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace vk::fakes {

struct FakeProcess {
  std::string name;
  std::string exe;  // empty: the image path cannot be read
  double cpu_seconds = 0;
  std::uint64_t rss = 0;
  std::int32_t parent = 0;  // 0: none
  bool name_fails = false;
  bool open_fails = false;
  std::optional<Error> terminate_error;
};

// A version resource: the translation bytes and the string values by full sub-block.
struct FakeVersion final : VersionResource {
  std::optional<std::vector<std::uint8_t>> translation;
  std::map<std::string, std::u16string> strings;

  // Fields under one language key, such as "040904b0".
  static FakeVersion Under(const std::string& key, std::map<std::string, std::u16string> fields);

  std::optional<std::vector<std::uint8_t>> Bytes(const std::string& sub_block) const override;
  std::optional<std::u16string> Text(const std::string& sub_block) const override;
};

class FakeProcesses final : public Processes {
 public:
  std::int32_t self_pid = 1000;
  std::optional<Error> enumerate_error;

  void Put(std::int32_t pid, FakeProcess p);
  void Remove(std::int32_t pid);
  void AddCpu(std::int32_t pid, double seconds);
  void SetVersion(const std::string& path, FakeVersion v);

  // What was asked.
  int Opens() const;
  int ExeReads() const;
  int VersionReads() const;
  std::vector<std::int32_t> Terminated() const;
  bool Alive(std::int32_t pid) const;

  Result<std::vector<std::int32_t>> Pids() override;
  Result<std::unique_ptr<ProcessHandle>> Open(std::int32_t pid) override;
  std::int32_t Self() override { return self_pid; }
  Result<std::unique_ptr<VersionResource>> OpenVersionResource(const std::string& path) override;

 private:
  friend struct FakeHandle;
  mutable std::mutex mu_;
  std::map<std::int32_t, FakeProcess> table_;
  std::map<std::string, FakeVersion> versions_;
  int opens_ = 0, exe_reads_ = 0, version_reads_ = 0;
  std::vector<std::int32_t> terminated_;
};

}  // namespace vk::fakes
