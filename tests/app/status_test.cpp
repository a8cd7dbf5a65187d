#include <gtest/gtest.h>

#include "app/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_sysinfo.h"
#include "platform/native.h"
#include "platform/sysinfo.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct StatusTest : ::testing::Test {
  testing::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  fakes::FakeSystemInfo info;
  fakes::FakeProcesses table;
  std::unique_ptr<App> app;

  StatusTest() {
#ifdef _WIN32
    env.vars["AppData"] = dir.path();
#else
    env.vars["XDG_CONFIG_HOME"] = dir.path();
#endif
    table.self_pid = 1000;
    table.put(1000, {"veskari.exe", "C:\\Veskari\\veskari.exe"});
    table.put(200, {"worker.exe", "C:\\worker.exe", 5.0, 4096});
    Sys sys;
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &native_files();
    sys.sysinfo = &info;
    sys.processes = &table;
    app = NewApp(sys);
  }
};

TEST_F(StatusTest, ProcessesAreListedAndEndedThroughTheAppsMonitor) {
  auto first = call(*app, "ListProcesses", json::array());
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ((*first)[0].dump(),
            R"({"pid":200,"name":"worker.exe","cpuPercent":0.0,"memoryRss":4096,"protected":false,)"
            R"("relatedTo":"","vendor":"","path":"C:\\worker.exe"})");
  clock.advance_hours(1.0 / 3600);
  table.add_cpu(200, 4.0);
  auto second = call(*app, "ListProcesses", json::array());
  EXPECT_DOUBLE_EQ((*second)[0]["cpuPercent"].get<double>(), 400.0 / 16);  // the monitor divides by 16 threads

  auto stale = call(*app, "KillProcess", json::array({200, "other.exe"}));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message,
            "process 200 is now worker.exe, not other.exe. The list was out of date, so nothing was ended");
  auto ended = call(*app, "KillProcess", json::array({200, "worker.exe"}));
  ASSERT_TRUE(ended) << ended.error().message;
  EXPECT_TRUE(ended->is_null());
  EXPECT_EQ(table.terminated(), std::vector<std::int32_t>{200});
}

TEST_F(StatusTest, OverviewCarriesTheSnapshotAndItsHints) {
  info.memory_status = MemoryStatus{1000, 50, 95};
  auto r = call(*app, "GetOverview", json::array());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["system"]["hostname"], "pc01");
  EXPECT_EQ((*r)["system"]["memory"]["used"], 950);
  ASSERT_TRUE((*r)["hints"].is_array());
  EXPECT_EQ((*r)["hints"][0].dump(), R"({"level":"warn","message":"Memory is 95% used. Check Processes for heavy apps."})");
}

TEST_F(StatusTest, OtherAccountIsEmptyForTheDesktopUser) {
  auto r = call(*app, "OtherAccount", json::array());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "");
}

}  // namespace
}  // namespace vk
