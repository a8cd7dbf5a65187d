#pragma once
// The Linux system files read by the SystemInfo adapter, parsed apart from
// reading them so the rules can be tested on sample text.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/sysinfo.h"

namespace vk::linux_parse {

// One row per physical package of /proc/cpuinfo, in the order first seen.
std::vector<Processor> Cpuinfo(std::string_view text);

// The first "cpu " line of /proc/stat: busy and total ticks (iowait counts as idle).
Result<CpuTimes> StatCpu(std::string_view text);

// MemTotal and MemAvailable of /proc/meminfo; the load is the used share, rounded.
Result<MemoryStatus> Meminfo(std::string_view text);

// The types /proc/filesystems lists without "nodev": those backed by a device.
std::set<std::string> DeviceFilesystems(std::string_view text);

// Mounts of /proc/self/mountinfo whose type is in `real` and whose mount point
// `is_dir` accepts (a bind-mounted file is no drive), the first mount of each device only.
std::vector<Drive> Mountinfo(std::string_view text, const std::set<std::string>& real,
                             const std::function<bool(const std::string&)>& is_dir);

// PRETTY_NAME of an os-release file, else NAME; empty when neither is there.
std::string OsReleaseName(std::string_view text);

}  // namespace vk::linux_parse
