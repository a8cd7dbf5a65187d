#pragma once
// Running processes: list, inspect, end; and the version resources of executables.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vk {

// One process, held open. On Windows the held handle keeps its ID from being given to
// another process; on Linux, where nothing holds a process, terminate refuses once the
// ID names a newer process than the one opened.
struct ProcessHandle {
  virtual ~ProcessHandle() = default;
  virtual std::int32_t Pid() const = 0;
  // "System Idle Process" for 0, "System" for 4, else the base name of the image path.
  virtual Result<std::string> Name() = 0;
  // The full path of the executable.
  virtual Result<std::string> Exe() = 0;
  // User plus kernel time used so far, in seconds.
  virtual Result<double> CpuSeconds() = 0;
  // Working-set (resident) size in bytes.
  virtual Result<std::uint64_t> WorkingSet() = 0;
  virtual Result<std::int32_t> Parent() = 0;
  // Ends the process at once, as TerminateProcess or SIGKILL do.
  virtual Status Terminate() = 0;
};

// A version resource read whole, queried like VerQueryValueW.
struct VersionResource {
  virtual ~VersionResource() = default;
  // The value's bytes; nullopt when the query fails or points nowhere.
  virtual std::optional<std::vector<std::uint8_t>> Bytes(const std::string& sub_block) const = 0;
  // A string value as the query gives it (its length may count a terminating zero).
  virtual std::optional<std::u16string> Text(const std::string& sub_block) const = 0;
};

struct Processes {
  virtual ~Processes() = default;
  // Every current process ID, ascending.
  virtual Result<std::vector<std::int32_t>> Pids() = 0;
  // Fails when no process has this ID now.
  virtual Result<std::unique_ptr<ProcessHandle>> Open(std::int32_t pid) = 0;
  virtual std::int32_t Self() = 0;
  // Fails when the file has no version resource or cannot be read.
  virtual Result<std::unique_ptr<VersionResource>> OpenVersionResource(const std::string& path) = 0;
};

}  // namespace vk
