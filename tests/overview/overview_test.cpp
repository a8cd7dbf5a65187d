#include <gtest/gtest.h>

#include "fakes/fake_sysinfo.h"
#include "overview/overview.h"
#include "platform/sys.h"

namespace vk::overview {
namespace {

struct CollectTest : ::testing::Test {
  fakes::FakeSystemInfo info;
  Sys sys;
  CollectTest() { sys.sysinfo = &info; }
  Snapshot Collect() {
    auto s = overview::Collect(sys);
    EXPECT_TRUE(s);
    return *s;
  }
};

TEST_F(CollectTest, FillsEveryPartAndSendsTheSpecKeys) {
  info.processor_rows = std::vector<Processor>{{"Xeon Gold", 20}, {"Xeon Gold (second socket)", 20}};
  info.drive_listing.drives = {{"C:", "NTFS"}, {"D:", "exFAT"}};
  info.spaces["D:"] = Space{2000, 1500};
  Snapshot s = Collect();
  EXPECT_EQ(info.samples, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300)}));
  EXPECT_EQ(
      ToJson(s).dump(),
      R"({"hostname":"pc01","os":"Microsoft Windows 11 Pro 10.0.22631.4460 Build 22631.4460","uptimeSeconds":90061,)"
      R"("cpu":{"model":"Xeon Gold","cores":40,"threads":16,"usagePercent":12.5},)"
      R"("memory":{"total":34359738368,"used":12884901888,"available":21474836480,"usedPercent":38.0},)"
      R"("disks":[{"mount":"C:","fsType":"NTFS","total":1000,"free":400,"usedPercent":60.0},)"
      R"({"mount":"D:","fsType":"exFAT","total":2000,"free":1500,"usedPercent":25.0}],"warnings":null})");
}

TEST_F(CollectTest, FailuresBecomeWarningsInOrderOrSilentGaps) {
  info.host_info = Fail("GetComputerNameEx: access denied");
  info.processor_rows = Fail("WMI: not available");
  info.logical = Fail("no count");
  info.busy = Fail("GetSystemTimes: failed");
  info.memory_status = Fail("GlobalMemoryStatusEx: failed");
  info.drive_listing = {{{"C:", "NTFS"}, {"E:", "FAT32"}, {"F:", "NTFS"}},
                        Error{"volume D:: The device is not ready."}};
  info.spaces["E:"] = Space{0, 0};  // zero size: left out
  // F: has no space answer at all: left out without a warning
  Snapshot s = Collect();
  EXPECT_EQ(s.hostname, "");
  EXPECT_EQ(s.os, "");
  EXPECT_EQ(s.uptime_seconds, 0u);
  EXPECT_EQ(s.cpu.model, "");
  EXPECT_EQ(s.cpu.cores, 0);
  EXPECT_EQ(s.cpu.threads, 0);
  EXPECT_EQ(s.memory.total, 0u);
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"host: GetComputerNameEx: access denied",
                                                  "cpu: GetSystemTimes: failed", "memory: GlobalMemoryStatusEx: failed",
                                                  "disks: volume D:: The device is not ready."}));
  ASSERT_EQ(s.disks.size(), 1u);  // the listing's error does not stop the drives it returned
  EXPECT_EQ(s.disks[0].mount, "C:");
}

TEST_F(CollectTest, EmptyListsAreNull) {
  info.processor_rows = std::vector<Processor>{};
  info.drive_listing = {};
  Snapshot s = Collect();
  EXPECT_EQ(s.cpu.model, "");
  EXPECT_TRUE(s.warnings.empty());
  auto j = ToJson(s);
  EXPECT_TRUE(j["disks"].is_null());
  EXPECT_TRUE(j["warnings"].is_null());
}

}  // namespace
}  // namespace vk::overview
