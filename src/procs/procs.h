#pragma once
// The process list with CPU and memory use, what each process is, and ending one safely.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"

namespace vk {
struct Sys;
struct Clock;
struct Processes;
struct ProcessHandle;
}  // namespace vk

namespace vk::procs {

struct Process {
  std::int32_t pid = 0;
  std::string name;
  double cpu_percent = 0;
  std::uint64_t memory_rss = 0;
  bool is_protected = false;
  std::string related_to;
  std::string vendor;
  std::string path;
};
Json ToJson(const Process& p);
Json ToJson(const std::vector<Process>& list);

struct Meta {
  std::string related_to;
  std::string vendor;
  std::string path;
};

// Lower-case image name -> description (52 rows).
const std::map<std::string, std::string>& KnownPrograms();
// Lower-case image names that are never ended (25).
const std::set<std::string>& ProtectedNames();

struct VersionInfo {
  std::string description;
  std::string company;
};
// FileDescription (else ProductName) and CompanyName under the resource's first
// translation, or "040904b0" when it has none.
VersionInfo ReadVersionInfo(Processes& processes, const std::string& path);

// Whether the process is one our own window depends on: a web view or the
// browser started as the app window, whose parents reach `own_pid` within 6 steps.
bool OwnChild(Processes& processes, ProcessHandle& handle, const std::string& name, std::int32_t own_pid);

class Monitor {
 public:
  Monitor(Processes* processes, Clock* clock, double threads);
  ~Monitor();

  // One row per listable process in ascending ID order; fails only when the IDs
  // cannot be enumerated. CPU shares are relative to the previous listing.
  Result<std::vector<Process>> List();
  // Ends the process after the safety checks; `name` is what the caller saw listed.
  Status Kill(std::int32_t pid, const std::string& name);

 private:
  // An open process with its previous CPU reading.
  struct Handle {
    std::unique_ptr<ProcessHandle> h;
    bool has_reading = false;
    double cpu_seconds = 0;
    Time wall;
  };
  Meta Lookup(ProcessHandle& h, const std::string& name);
  static double CpuPercent(Handle& entry, const Time& now);

  Processes* processes_;
  Clock* clock_;
  std::mutex mu_;
  std::unordered_map<std::int32_t, Handle> handles_;
  std::unordered_map<std::int32_t, Meta> meta_;
  std::unordered_map<std::string, Meta> vinfo_;
  double threads_;
};

// threads is the logical processor count, 1 when it cannot be read or is below 1.
// List and Kill need the processes and clock ports of `sys`.
std::unique_ptr<Monitor> NewMonitor(const Sys& sys);

}  // namespace vk::procs
