#pragma once
// The picture of the machine: host, processor, memory and drives.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/wmi.h"

namespace vk {
namespace reg {
struct Registry;
}

struct HostInfo {
  std::string hostname;
  std::string platform;  // "Microsoft Windows 11 Pro"; the distribution's pretty name on Linux
  std::string version;   // "10.0.22631.4460 Build 22631.4460"; the kernel release on Linux
  std::uint64_t uptime_seconds = 0;
};

// One physical processor package (a row of Win32_Processor).
struct Processor {
  std::string name;
  std::int64_t cores = 0;
};

struct MemoryStatus {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
  std::uint32_t load = 0;  // whole percent in use
};

struct Drive {
  std::string mount;  // "C:", or a mount point on Linux
  std::string fs_type;
};

// A listing can return drives and an error together: a drive that should
// have been readable and was not is named in the error, the others still come.
struct DriveListing {
  std::vector<Drive> drives;
  std::optional<Error> error;
};

struct Space {
  std::uint64_t total = 0;
  std::uint64_t free = 0;  // all free bytes, not only the caller's quota
};

struct SystemInfo {
  virtual ~SystemInfo() = default;
  // Fails as a whole when any part of the host record cannot be read.
  virtual Result<HostInfo> Host() = 0;
  virtual Result<std::vector<Processor>> Processors() = 0;
  // Logical processors of all groups; at least 1 on success.
  virtual Result<int> LogicalProcessors() = 0;
  // Busy share of all processors together between two readings `interval` apart, 0 to 100.
  virtual Result<double> CpuBusy(std::chrono::milliseconds interval) = 0;
  virtual Result<MemoryStatus> Memory() = 0;
  virtual DriveListing Drives() = 0;
  virtual Result<Space> SpaceOf(const std::string& mount) = 0;
};

// The processors as WMI lists them: kProcessorQuery's rows.
inline constexpr const char* kProcessorQuery = "SELECT Name, NumberOfCores FROM Win32_Processor";
std::vector<Processor> ProcessorsFrom(const std::vector<wmi::Row>& rows);

// Processor time counters of all processors together, in any one unit.
struct CpuTimes {
  double busy = 0;
  double total = 0;
};
// Busy time over elapsed time between two readings, as a percentage; 0 when no time passed.
double BusyPercent(const CpuTimes& first, const CpuTimes& second);

// The Windows platform name from HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion:
// ProductName, "Windows 11" for builds above 21999, "Microsoft " in front, then CSDVersion.
Result<std::string> WindowsPlatform(reg::Registry& registry);
// "%d.%d.%d.%d Build %d.%d" from the kernel's numbers and UBR (0 when absent).
std::string WindowsVersion(reg::Registry& registry, unsigned major, unsigned minor, unsigned build);

}  // namespace vk
