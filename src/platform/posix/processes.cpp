#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/paths.h"
#include "base/text.h"
#include "platform/native.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/procfs.h"
#include "platform/processes.h"

namespace vk {
namespace {

// The fields of /proc/<pid>/stat that the monitor uses.
struct Stat {
  std::int32_t ppid = 0;
  std::uint64_t utime = 0, stime = 0;  // clock ticks
  std::uint64_t starttime = 0;         // clock ticks after boot: with the ID, names one process
};

Result<Stat> ReadStat(std::int32_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::string text = TRY(procfs::Read(path));
  // The command name sits in parentheses and may hold anything, so fields count from the last ')'.
  auto close = text.rfind(')');
  if (close == std::string::npos) return Fail("unreadable " + path);
  std::string_view rest(text);
  rest.remove_prefix(close + 1);
  constexpr std::size_t kFields = 20;  // fields 3 (state) to 22 (starttime)
  std::uint64_t v[kFields] = {};
  std::size_t n = 0;
  std::size_t i = 0;
  while (n < kFields && i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::size_t start = i;
    while (i < rest.size() && rest[i] != ' ') ++i;
    if (i == start) break;
    if (n > 0) {  // field 3, the state letter, is not a number
      auto field = rest.substr(start, i - start);
      std::int64_t x = 0;
      auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), x);
      if (ec != std::errc()) return Fail("unreadable " + path);
      v[n] = static_cast<std::uint64_t>(x);
    }
    ++n;
  }
  if (n < kFields) return Fail("unreadable " + path);
  Stat s;
  s.ppid = static_cast<std::int32_t>(v[1]);
  s.utime = v[11];
  s.stime = v[12];
  s.starttime = v[19];
  return s;
}

const double kTicks = static_cast<double>(sysconf(_SC_CLK_TCK));
const std::uint64_t kPage = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));

struct LinuxProcess final : ProcessHandle {
  std::int32_t id;
  std::uint64_t starttime;
  LinuxProcess(std::int32_t pid, std::uint64_t start) : id(pid), starttime(start) {}

  std::int32_t Pid() const override { return id; }

  Result<std::string> Exe() override {
    std::string link = "/proc/" + std::to_string(id) + "/exe";
    char buf[4096];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n < 0) return Fail(PosixError(errno, "readlink", link));
    std::string path(buf, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
  }

  // Other users' executables and kernel threads have no readable image path;
  // the kernel's command name stands in, as ps shows it.
  Result<std::string> Name() override {
    if (auto path = Exe()) return posixpath::Base(*path);
    std::string comm = TRY(procfs::Read("/proc/" + std::to_string(id) + "/comm"));
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
  }

  Result<double> CpuSeconds() override {
    Stat s = TRY(ReadStat(id));
    return static_cast<double>(s.utime + s.stime) / kTicks;
  }

  Result<std::uint64_t> WorkingSet() override {
    std::string path = "/proc/" + std::to_string(id) + "/statm";
    std::string text = TRY(procfs::Read(path));
    auto space = text.find(' ');
    if (space == std::string::npos) return Fail("unreadable " + path);
    std::string_view resident = std::string_view(text).substr(space + 1);
    resident = resident.substr(0, resident.find(' '));
    std::uint64_t pages = 0;
    auto [end, ec] = std::from_chars(resident.data(), resident.data() + resident.size(), pages);
    if (ec != std::errc()) return Fail("unreadable " + path);
    return pages * kPage;
  }

  Result<std::int32_t> Parent() override {
    Stat s = TRY(ReadStat(id));
    return s.ppid;
  }

  Status Terminate() override {
    // A pidfd pins the process while we check that the ID still names the one we opened.
    int fd = -1;
#ifdef SYS_pidfd_open
    fd = static_cast<int>(::syscall(SYS_pidfd_open, id, 0));
    if (fd < 0 && errno != ENOSYS) return Fail(PosixError(errno, "", ""));
#endif
    auto still_same = [&]() -> Status {
      auto now = ReadStat(id);
      if (!now || now->starttime != starttime) return Fail(PosixError(ESRCH, "", ""));
      return {};
    };
    if (fd >= 0) {
      Status same = still_same();
      int rc = same ? static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0)) : 0;
      int err = errno;
      ::close(fd);
      if (!same) return same;
      if (rc != 0) return Fail(PosixError(err, "", ""));
      return {};
    }
    TRY_STATUS(still_same());
    if (::kill(id, SIGKILL) != 0) return Fail(PosixError(errno, "", ""));
    return {};
  }
};

struct LinuxProcesses final : Processes {
  Result<std::vector<std::int32_t>> Pids() override {
    DIR* d = ::opendir("/proc");
    if (!d) return Fail(PosixError(errno, "open", "/proc"));
    std::vector<std::int32_t> out;
    while (dirent* e = ::readdir(d)) {
      std::int32_t pid = 0;
      const char* n = e->d_name;
      auto [end, ec] = std::from_chars(n, n + std::char_traits<char>::length(n), pid);
      if (ec == std::errc() && *end == '\0') out.push_back(pid);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }

  Result<std::unique_ptr<ProcessHandle>> Open(std::int32_t pid) override {
    if (pid <= 0) return Fail(PosixError(ESRCH, "open process", std::to_string(pid)));
    Stat s = TRY(ReadStat(pid));
    return std::make_unique<LinuxProcess>(pid, s.starttime);
  }

  std::int32_t Self() override { return static_cast<std::int32_t>(::getpid()); }

  // Linux executables carry no version resource.
  Result<std::unique_ptr<VersionResource>> OpenVersionResource(const std::string&) override {
    return Fail("not available on this system", kErrNotSupported);
  }
};

}  // namespace

Processes& NativeProcesses() {
  static LinuxProcesses p;
  return p;
}

}  // namespace vk
