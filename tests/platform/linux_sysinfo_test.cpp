// The Linux adapters: their parsers on sample text, and the real ones on this machine.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fakes/fake_clock.h"
#include "platform/native.h"
#include "platform/posix/sysinfo_parse.h"
#include "platform/processes.h"
#include "platform/sys.h"
#include "procs/procs.h"

namespace vk {
namespace {

TEST(LinuxParse, CpuinfoGivesOneRowPerPackage) {
  std::string two_sockets;
  for (int socket = 0; socket < 2; ++socket)
    for (int core = 0; core < 4; ++core)
      for (int thread = 0; thread < 2; ++thread)
        two_sockets +=
            "processor\t: " + std::to_string(socket * 8 + core * 2 + thread) +
            "\nmodel name\t: Intel(R) Xeon(R) CPU E5-2630 v3 @ 2.40GHz\nphysical id\t: " + std::to_string(socket) +
            "\ncore id\t\t: " + std::to_string(core) + "\ncpu cores\t: 4\n\n";
  auto rows = linux_parse::Cpuinfo(two_sockets);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Intel(R) Xeon(R) CPU E5-2630 v3 @ 2.40GHz");
  EXPECT_EQ(rows[0].cores + rows[1].cores, 8);

  // Without package and core fields every logical processor counts as a core.
  auto plain = linux_parse::Cpuinfo("processor : 0\nBogoMIPS : 50.00\n\nprocessor : 1\nBogoMIPS : 50.00\n");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].name, "");
  EXPECT_EQ(plain[0].cores, 2);
  EXPECT_TRUE(linux_parse::Cpuinfo("").empty());
}

TEST(LinuxParse, StatMeminfoAndOsRelease) {
  auto t = linux_parse::StatCpu("cpu  100 10 50 800 40 0 0 0 25 0\ncpu0 1 2 3 4\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->total, 1000);
  EXPECT_EQ(t->busy, 160);  // iowait counts as idle, guest time is inside user time
  EXPECT_FALSE(linux_parse::StatCpu("intr 1 2 3\n"));

  auto m = linux_parse::Meminfo("MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    254 kB\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->total, 1024000u);
  EXPECT_EQ(m->available, 260096u);
  EXPECT_EQ(m->load, 75u);  // 74.6 % rounds up
  auto old = linux_parse::Meminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 100 kB\nCached: 300 kB\n");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->available, 500u * 1024);
  EXPECT_FALSE(linux_parse::Meminfo("MemFree: 100 kB\n"));

  EXPECT_EQ(linux_parse::OsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(linux_parse::OsReleaseName("NAME=Arch\n"), "Arch");
}

TEST(LinuxParse, MountsOfRealFileSystemsOncePerDevice) {
  auto real = linux_parse::DeviceFilesystems("nodev\tsysfs\nnodev\ttmpfs\n\text4\n\tvfat\nnodev\toverlay\n");
  EXPECT_EQ(real, (std::set<std::string>{"ext4", "vfat"}));
  const char* mounts =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "28 27 8:1 / /boot/efi rw,relatime shared:5 - vfat /dev/sda1 rw\n"
      "29 27 254:0 /home /home rw,relatime - ext4 /dev/vda rw\n"
      "30 27 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
      "31 27 8:2 / /media/my\\040disk rw - ext4 /dev/sda2 rw\n"
      "32 27 8:3 / /etc/resolv.conf rw - ext4 /dev/sda3 rw\n"
      "33 27 0:30 / /tmp rw - tmpfs tmpfs rw\n";
  auto drives = linux_parse::Mountinfo(mounts, real, [](const std::string& p) { return p != "/etc/resolv.conf"; });
  std::vector<std::string> got;
  for (const auto& d : drives) got.push_back(d.mount + " " + d.fs_type);
  EXPECT_EQ(got, (std::vector<std::string>{"/ ext4", "/boot/efi vfat", "/media/my disk ext4"}));
}

TEST(LinuxSystemInfo, ReadsThisMachine) {
  SystemInfo& info = NativeSysinfo();
  auto host = info.Host();
  ASSERT_TRUE(host) << host.error().message;
  EXPECT_FALSE(host->hostname.empty());
  EXPECT_FALSE(host->platform.empty());
  EXPECT_FALSE(host->version.empty());
  EXPECT_GT(host->uptime_seconds, 0u);
  auto mem = info.Memory();
  ASSERT_TRUE(mem);
  EXPECT_GT(mem->total, 0u);
  EXPECT_LE(mem->available, mem->total);
  EXPECT_LE(mem->load, 100u);
  auto n = info.LogicalProcessors();
  ASSERT_TRUE(n);
  EXPECT_GE(*n, 1);
  auto busy = info.CpuBusy(std::chrono::milliseconds(50));
  ASSERT_TRUE(busy);
  EXPECT_GE(*busy, 0);
  EXPECT_LE(*busy, 100);
  DriveListing drives = info.Drives();
  EXPECT_FALSE(drives.error);
  bool root = false;
  for (const auto& d : drives.drives) root |= d.mount == "/";
  EXPECT_TRUE(root);
  auto space = info.SpaceOf("/");
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->free, space->total);
}

TEST(LinuxProcesses, ListsUsAndEndsAChild) {
  Processes& ps = NativeProcesses();
  auto ids = ps.Pids();
  ASSERT_TRUE(ids);
  EXPECT_TRUE(std::is_sorted(ids->begin(), ids->end()));
  auto self = ps.Open(ps.Self());
  ASSERT_TRUE(self);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  ASSERT_GT(n, 0);
  EXPECT_EQ(*(*self)->Exe(), std::string(exe, n));
  EXPECT_EQ(*(*self)->Name(), "veskari_tests");
  EXPECT_EQ(*(*self)->Parent(), getppid());
  EXPECT_GT(*(*self)->WorkingSet(), 0u);
  EXPECT_GE(*(*self)->CpuSeconds(), 0.0);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it exec
  fakes::FakeClock clock;
  Sys sys;
  sys.processes = &ps;
  sys.clock = &clock;
  sys.sysinfo = &NativeSysinfo();
  auto monitor = procs::NewMonitor(sys);
  auto rows = monitor->List();
  ASSERT_TRUE(rows);
  bool seen_child = false, seen_self = false;
  for (const auto& p : *rows) {
    if (p.pid == child) seen_child = p.name == "sleep" && !p.is_protected;
    if (p.pid == ps.Self()) seen_self = p.is_protected && p.path == std::string(exe, n);
  }
  EXPECT_TRUE(seen_child);
  EXPECT_TRUE(seen_self);
  auto stale = monitor->Kill(child, "cat");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message, "process " + std::to_string(child) +
                                       " is now sleep, not cat. The list was out of date, so nothing was ended");
  auto killed = monitor->Kill(child, "sleep");
  EXPECT_TRUE(killed) << killed.error().message;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_FALSE(ps.Open(child));  // reaped: gone
}

TEST(LinuxProcesses, TerminateRefusesAProcessThatIsNoLongerTheOneOpened) {
  Processes& ps = NativeProcesses();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  auto h = ps.Open(child);
  ASSERT_TRUE(h);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  auto r = (*h)->Terminate();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no such process");
}

}  // namespace
}  // namespace vk
#endif
