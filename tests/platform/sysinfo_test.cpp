#include <gtest/gtest.h>

#include "fakes/fake_registry.h"
#include "platform/sysinfo.h"

namespace vk {
namespace {

constexpr const char* kKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

TEST(WindowsPlatform, NamesTheSystemFromTheRegistry) {
  struct Case {
    const char* product;
    const char* build;  // nullptr: value absent
    const char* csd;    // nullptr: value absent
    const char* want;
  } cases[] = {
      {"Windows 10 Pro", "22000", nullptr, "Microsoft Windows 11 Pro"},
      {"Windows 10 Pro", "21999", nullptr, "Microsoft Windows 10 Pro"},
      {"Windows 10 Enterprise", "26100", nullptr, "Microsoft Windows 11 Enterprise"},
      {"Windows 10 Home", nullptr, nullptr, "Microsoft Windows 10 Home"},
      {"Windows 10 Home", "not a number", nullptr, "Microsoft Windows 10 Home"},
      {"Microsoft Windows 7", "7601", "Service Pack 1", "Microsoft Windows 7 Service Pack 1"},
      {"Windows Server 2022 Datacenter", "20348", nullptr, "Microsoft Windows Server 2022 Datacenter"},
  };
  for (const auto& c : cases) {
    fakes::FakeRegistry r;
    r.SetText(reg::Root::LocalMachine, kKey, "ProductName", c.product);
    if (c.build) r.SetText(reg::Root::LocalMachine, kKey, "CurrentBuildNumber", c.build);
    if (c.csd) r.SetText(reg::Root::LocalMachine, kKey, "CSDVersion", c.csd);
    auto name = WindowsPlatform(r);
    ASSERT_TRUE(name) << c.product;
    EXPECT_EQ(*name, c.want);
  }
  fakes::FakeRegistry empty;
  empty.AddKey(reg::Root::LocalMachine, kKey);
  EXPECT_FALSE(WindowsPlatform(empty));  // no product name: the host question fails
}

TEST(WindowsPlatform, VersionCarriesTheUpdateRevision) {
  fakes::FakeRegistry r;
  r.SetDword(reg::Root::LocalMachine, kKey, "UBR", 4460);
  EXPECT_EQ(WindowsVersion(r, 10, 0, 22631), "10.0.22631.4460 Build 22631.4460");
  fakes::FakeRegistry none;
  EXPECT_EQ(WindowsVersion(none, 6, 1, 7601), "6.1.7601.0 Build 7601.0");
}

TEST(BusyPercent, BusyOverElapsed) {
  EXPECT_DOUBLE_EQ(BusyPercent({100, 400}, {130, 500}), 30);
  EXPECT_DOUBLE_EQ(BusyPercent({100, 400}, {100, 400}), 0);    // no time passed
  EXPECT_DOUBLE_EQ(BusyPercent({100, 400}, {300, 500}), 100);  // counters that disagree stay in range
}

// WMI answers a property as null, or of another kind than asked, on some
// systems; the processor keeps its default for it rather than failing.
TEST(ProcessorsFrom, ReadsNameAndCoresOfEachRow) {
  const std::vector<wmi::Row> rows = {
      {{"Name", std::string("Intel(R) Core(TM) i7")}, {"NumberOfCores", std::int64_t{8}}},
      {{"Name", std::monostate{}}, {"NumberOfCores", std::string("4")}},
      {},
  };
  auto got = ProcessorsFrom(rows);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "Intel(R) Core(TM) i7");
  EXPECT_EQ(got[0].cores, 8);
  EXPECT_EQ(got[1].name, "");
  EXPECT_EQ(got[1].cores, 0);
  EXPECT_EQ(got[2].name, "");
  EXPECT_EQ(got[2].cores, 0);
  EXPECT_TRUE(ProcessorsFrom({}).empty());
}

}  // namespace
}  // namespace vk
