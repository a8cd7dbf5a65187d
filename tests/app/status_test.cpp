#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/operations.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_sysinfo.h"
#include "health/health.h"
#include "platform/native.h"
#include "platform/sysinfo.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct StatusTest : test::AppFixture {
  fakes::FakeSystemInfo info;
  fakes::FakeProcesses table;
  fakes::FakeRegistry registry;

  StatusTest() {
    table.self_pid = 1000;
    table.Put(1000, {"veskari.exe", "C:\\Veskari\\veskari.exe"});
    table.Put(200, {"worker.exe", "C:\\worker.exe", 5.0, 4096});
    sys.sysinfo = &info;
    sys.processes = &table;
    sys.registry = &registry;
    Start();
  }
};

TEST_F(StatusTest, ProcessesAreListedAndEndedThroughTheAppsMonitor) {
  auto first = Call(*app, "ListProcesses", Json::array());
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ((*first)[0].dump(), R"({"pid":200,"name":"worker.exe","cpuPercent":0.0,"memoryRss":4096,"protected":false,)"
                                R"("relatedTo":"","vendor":"","path":"C:\\worker.exe"})");
  clock.AdvanceHours(1.0 / 3600);
  table.AddCpu(200, 4.0);
  auto second = Call(*app, "ListProcesses", Json::array());
  EXPECT_DOUBLE_EQ((*second)[0]["cpuPercent"].get<double>(), 400.0 / 16);  // the monitor divides by 16 threads

  auto stale = Call(*app, "KillProcess", Json::array({200, "other.exe"}));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message,
            "process 200 is now worker.exe, not other.exe. The list was out of date, so nothing was ended");
  auto ended = Call(*app, "KillProcess", Json::array({200, "worker.exe"}));
  ASSERT_TRUE(ended) << ended.error().message;
  EXPECT_TRUE(ended->is_null());
  EXPECT_EQ(table.Terminated(), std::vector<std::int32_t>{200});
}

TEST_F(StatusTest, OverviewCarriesTheSnapshotAndItsHints) {
  info.memory_status = MemoryStatus{1000, 50, 95};
  auto r = Call(*app, "GetOverview", Json::array());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["system"]["hostname"], "pc01");
  EXPECT_EQ((*r)["system"]["memory"]["used"], 950);
  ASSERT_TRUE((*r)["hints"].is_array());
  EXPECT_EQ((*r)["hints"][0].dump(),
            R"({"level":"warn","message":"Memory is 95% used. Check Processes for heavy apps."})");
}

TEST_F(StatusTest, StartupProgramsCountInTheHintsAndTheHealthReport) {
  auto add_run_entries = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      registry.SetText(reg::Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       "Helper" + std::to_string(i), "C:\\helper.exe");
  };
  add_run_entries(0, 11);
  auto r = Call(*app, "GetOverview", Json::array());
  ASSERT_TRUE(r) << r.error().message;
  bool startup_hint = false;
  for (const auto& h : (*r)["hints"])
    startup_hint |= h["message"] == "11 programs launch at startup. Disabling unneeded ones speeds up boot.";
  EXPECT_TRUE(startup_hint) << r->dump();

  add_run_entries(11, 16);
  auto report = HealthReport(*app, true, StartupCounts(*app));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->score, 100 - 5 - 8 - 6);  // 16 enabled, a restart waiting, never tidied
  ASSERT_EQ(report->issues.size(), 3u);
  EXPECT_EQ(report->issues[0].title, "16 programs start with Windows");
}

TEST_F(StatusTest, OtherAccountIsEmptyForTheDesktopUser) {
  auto r = Call(*app, "OtherAccount", Json::array());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "");
}

}  // namespace
}  // namespace vk
