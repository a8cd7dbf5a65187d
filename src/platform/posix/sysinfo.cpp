#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <thread>

#include "platform/native.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/procfs.h"
#include "platform/posix/sysinfo_parse.h"
#include "platform/sysinfo.h"

namespace vk {
namespace {

struct LinuxSystemInfo final : SystemInfo {
  Result<HostInfo> Host() override {
    HostInfo h;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return Fail(PosixError(errno, "gethostname", ""));
    h.hostname = name;
    struct utsname u {};
    if (uname(&u) != 0) return Fail(PosixError(errno, "uname", ""));
    for (const char* f : {"/etc/os-release", "/usr/lib/os-release"}) {
      if (auto text = procfs::Read(f)) {
        h.platform = linux_parse::OsReleaseName(*text);
        break;
      }
    }
    if (h.platform.empty()) h.platform = u.sysname;
    h.version = u.release;
    std::string up = TRY(procfs::Read("/proc/uptime"));
    char* end = nullptr;
    double seconds = std::strtod(up.c_str(), &end);
    if (end == up.c_str() || seconds < 0) return Fail("unreadable /proc/uptime");
    h.uptime_seconds = static_cast<std::uint64_t>(seconds);
    return h;
  }

  Result<std::vector<Processor>> Processors() override {
    std::string text = TRY(procfs::Read("/proc/cpuinfo"));
    return linux_parse::Cpuinfo(text);
  }

  Result<int> LogicalProcessors() override {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) return Fail(PosixError(errno ? errno : EINVAL, "sysconf", ""));
    return static_cast<int>(n);
  }

  Result<double> CpuBusy(std::chrono::milliseconds interval) override {
    CpuTimes first = TRY(linux_parse::StatCpu(TRY(procfs::Read("/proc/stat"))));
    std::this_thread::sleep_for(interval);
    CpuTimes second = TRY(linux_parse::StatCpu(TRY(procfs::Read("/proc/stat"))));
    return BusyPercent(first, second);
  }

  Result<MemoryStatus> Memory() override { return linux_parse::Meminfo(TRY(procfs::Read("/proc/meminfo"))); }

  DriveListing Drives() override {
    DriveListing out;
    auto mounts = procfs::Read("/proc/self/mountinfo");
    if (!mounts) {
      out.error = mounts.error();
      return out;
    }
    auto types = procfs::Read("/proc/filesystems");
    if (!types) {
      out.error = types.error();
      return out;
    }
    out.drives = linux_parse::Mountinfo(*mounts, linux_parse::DeviceFilesystems(*types), [](const std::string& p) {
      struct stat st {};
      return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    });
    return out;
  }

  Result<Space> SpaceOf(const std::string& mount) override {
    struct statvfs v {};
    if (::statvfs(mount.c_str(), &v) != 0) return Fail(PosixError(errno, "statvfs", mount));
    return Space{static_cast<std::uint64_t>(v.f_blocks) * v.f_frsize,
                 static_cast<std::uint64_t>(v.f_bfree) * v.f_frsize};
  }
};

}  // namespace

SystemInfo& NativeSysinfo() {
  static LinuxSystemInfo info;
  return info;
}

}  // namespace vk
