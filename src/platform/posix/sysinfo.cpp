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
  Result<HostInfo> host() override {
    HostInfo h;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return fail(posix_error(errno, "gethostname", ""));
    h.hostname = name;
    struct utsname u{};
    if (uname(&u) != 0) return fail(posix_error(errno, "uname", ""));
    for (const char* f : {"/etc/os-release", "/usr/lib/os-release"}) {
      if (auto text = procfs::read(f)) {
        h.platform = linux_parse::os_release_name(*text);
        break;
      }
    }
    if (h.platform.empty()) h.platform = u.sysname;
    h.version = u.release;
    std::string up = TRY(procfs::read("/proc/uptime"));
    char* end = nullptr;
    double seconds = std::strtod(up.c_str(), &end);
    if (end == up.c_str() || seconds < 0) return fail("unreadable /proc/uptime");
    h.uptime_seconds = static_cast<std::uint64_t>(seconds);
    return h;
  }

  Result<std::vector<Processor>> processors() override {
    std::string text = TRY(procfs::read("/proc/cpuinfo"));
    return linux_parse::cpuinfo(text);
  }

  Result<int> logical_processors() override {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) return fail(posix_error(errno ? errno : EINVAL, "sysconf", ""));
    return static_cast<int>(n);
  }

  Result<double> cpu_busy(std::chrono::milliseconds interval) override {
    CpuTimes first = TRY(linux_parse::stat_cpu(TRY(procfs::read("/proc/stat"))));
    std::this_thread::sleep_for(interval);
    CpuTimes second = TRY(linux_parse::stat_cpu(TRY(procfs::read("/proc/stat"))));
    return busy_percent(first, second);
  }

  Result<MemoryStatus> memory() override { return linux_parse::meminfo(TRY(procfs::read("/proc/meminfo"))); }

  DriveListing drives() override {
    DriveListing out;
    auto mounts = procfs::read("/proc/self/mountinfo");
    if (!mounts) {
      out.error = mounts.error();
      return out;
    }
    auto types = procfs::read("/proc/filesystems");
    if (!types) {
      out.error = types.error();
      return out;
    }
    out.drives = linux_parse::mountinfo(*mounts, linux_parse::device_filesystems(*types), [](const std::string& p) {
      struct stat st{};
      return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    });
    return out;
  }

  Result<Space> space(const std::string& mount) override {
    struct statvfs v{};
    if (::statvfs(mount.c_str(), &v) != 0) return fail(posix_error(errno, "statvfs", mount));
    return Space{static_cast<std::uint64_t>(v.f_blocks) * v.f_frsize, static_cast<std::uint64_t>(v.f_bfree) * v.f_frsize};
  }
};

}  // namespace

SystemInfo& native_sysinfo() {
  static LinuxSystemInfo info;
  return info;
}

}  // namespace vk
