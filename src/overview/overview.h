#pragma once
// One picture of the machine, taken fresh for every request.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vk {
struct Sys;
}

namespace vk::overview {

struct CPUInfo {
  std::string model;
  std::int64_t cores = 0;
  std::int64_t threads = 0;
  double usage_percent = 0;
};

struct MemInfo {
  std::uint64_t total = 0;
  std::uint64_t used = 0;
  std::uint64_t available = 0;
  double used_percent = 0;
};

struct Disk {
  std::string mount;
  std::string fs_type;
  std::uint64_t total = 0;
  std::uint64_t free = 0;
  double used_percent = 0;
};

struct Snapshot {
  std::string hostname;
  std::string os;
  std::uint64_t uptime_seconds = 0;
  CPUInfo cpu;
  MemInfo memory;
  std::vector<Disk> disks;
  std::vector<std::string> warnings;
};

Json ToJson(const CPUInfo& c);
Json ToJson(const MemInfo& m);
Json ToJson(const Disk& d);
Json ToJson(const Snapshot& s);

// Never fails: what cannot be read stays zero or empty, with a warning line
// for the host, processor usage, memory and drive listing. Takes at least the
// 300-millisecond processor sample. Needs the sysinfo port.
Result<Snapshot> Collect(const Sys& sys);

// The drives with their space, as Collect lists them, without the processor
// sample; a failure to list them adds its line to `warnings`.
std::vector<Disk> Disks(const Sys& sys, std::vector<std::string>& warnings);

}  // namespace vk::overview
