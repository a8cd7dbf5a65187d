// The real SystemInfo adapter, under Wine or Windows.
#include <gtest/gtest.h>

#include <regex>

#include "overview/overview.h"
#include "platform/native.h"
#include "platform/sys.h"
#include "platform/sysinfo.h"

namespace vk {
namespace {

TEST(WinSystemInfo, HostProcessorMemoryAndDrives) {
  SystemInfo& info = NativeSysinfo();
  auto host = info.Host();
  ASSERT_TRUE(host) << host.error().message;
  EXPECT_FALSE(host->hostname.empty());
  EXPECT_TRUE(host->platform.starts_with("Microsoft Windows")) << host->platform;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(host->version, m, std::regex(R"((\d+)\.(\d+)\.(\d+)\.(\d+) Build (\d+)\.(\d+))")))
      << host->version;
  EXPECT_EQ(m[3], m[5]);  // the build twice
  EXPECT_EQ(m[4], m[6]);  // the update revision twice
  EXPECT_GT(host->uptime_seconds, 0u);

  auto rows = info.Processors();  // WMI Win32_Processor
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_FALSE(rows->empty());
  EXPECT_FALSE(rows->front().name.empty());
  EXPECT_GE(rows->front().cores, 1);
  auto threads = info.LogicalProcessors();
  ASSERT_TRUE(threads);
  EXPECT_GE(*threads, 1);

  auto mem = info.Memory();
  ASSERT_TRUE(mem);
  EXPECT_GT(mem->total, 0u);
  EXPECT_LE(mem->available, mem->total);
  EXPECT_LE(mem->load, 100u);

  DriveListing drives = info.Drives();
  EXPECT_FALSE(drives.error) << drives.error->message;
  bool c = false;
  for (const auto& d : drives.drives) {
    EXPECT_EQ(d.mount.size(), 2u);
    EXPECT_EQ(d.mount[1], ':');
    if (d.mount == "C:") c = !d.fs_type.empty();
  }
  EXPECT_TRUE(c);
  auto space = info.SpaceOf("C:");
  ASSERT_TRUE(space) << space.error().message;
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->free, space->total);
  EXPECT_FALSE(info.SpaceOf("Q:\\no\\such"));
}

TEST(WinSystemInfo, CollectReadsEverything) {
  Sys sys = NativeSys();
  auto s = overview::Collect(sys);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->warnings.empty()) << s->warnings.front();
  EXPECT_TRUE(std::regex_match(s->os, std::regex(R"(Microsoft Windows .+ \d+\.\d+\.\d+\.\d+ Build \d+\.\d+)")))
      << s->os;
  EXPECT_FALSE(s->cpu.model.empty());
  EXPECT_GE(s->cpu.threads, 1);
  EXPECT_GE(s->cpu.usage_percent, 0);
  EXPECT_LE(s->cpu.usage_percent, 100);
  EXPECT_EQ(s->memory.used, s->memory.total - s->memory.available);
  ASSERT_FALSE(s->disks.empty());
  EXPECT_EQ(s->disks.front().mount, "C:");
}

}  // namespace
}  // namespace vk
