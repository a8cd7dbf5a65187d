#pragma once
// A system whose every answer the test sets, failures included.
#include <chrono>
#include <map>
#include <vector>

#include "platform/sysinfo.h"

namespace vk::fakes {

struct FakeSystemInfo final : SystemInfo {
  Result<HostInfo> host_info = HostInfo{"pc01", "Microsoft Windows 11 Pro", "10.0.22631.4460 Build 22631.4460", 90061};
  Result<std::vector<Processor>> processor_rows = std::vector<Processor>{{"AMD Ryzen 7 5800X 8-Core Processor", 8}};
  Result<int> logical = 16;
  Result<double> busy = 12.5;
  Result<MemoryStatus> memory_status = MemoryStatus{32ull << 30, 20ull << 30, 38};
  DriveListing drive_listing{{{"C:", "NTFS"}}, std::nullopt};
  std::map<std::string, Result<Space>> spaces{{"C:", Space{1000, 400}}};
  std::vector<std::chrono::milliseconds> samples;  // the intervals cpu_busy was asked for

  Result<HostInfo> Host() override { return host_info; }
  Result<std::vector<Processor>> Processors() override { return processor_rows; }
  Result<int> LogicalProcessors() override { return logical; }
  Result<double> CpuBusy(std::chrono::milliseconds interval) override {
    samples.push_back(interval);
    return busy;
  }
  Result<MemoryStatus> Memory() override { return memory_status; }
  DriveListing Drives() override { return drive_listing; }
  Result<Space> SpaceOf(const std::string& mount) override {
    auto it = spaces.find(mount);
    if (it == spaces.end()) return Fail("no such drive", 3);
    return it->second;
  }
};

}  // namespace vk::fakes
