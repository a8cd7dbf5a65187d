#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/operations.h"
#include "drivers/scan.h"
#include "drivers/titles.h"
#include "drivers/wua.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using drivers::DriverScan;
using drivers::DriverScanState;
using test::Titles;
using test::Updates;
using test::Wua;

struct DriverOps : test::AppFixture {
  fakes::FakeCommands commands;
  Wua wua;
  std::vector<std::string> events;

  DriverOps() {
    sys.automation = &wua.automation;
    sys.commands = &commands;
    Start(ShellContext{
        {},
        [this](const std::string& name, const Json& payload) { events.push_back(name + " " + payload.dump()); },
        {}});
  }
  std::int64_t NowMs() const { return clock.t.UnixNanos() / 1'000'000; }
  DriverScanState WaitIdle() {
    for (;;) {
      auto s = app->scan->Snapshot();
      if (!s.checking) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST_F(DriverOps, StartDriverScanSearchesOnAWorker) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  wua.searcher->On("Search", [&, gate](const std::vector<automation::Arg>&) -> Result<fakes::FakeValue> {
    gate.wait();  // a search that hangs until the test lets it go
    auto result = fakes::MakeObject("result");
    result->Set("Updates", test::WuCollection({Wua::Update({"id-a", "Alpha"})}));
    return result;
  });
  auto first = Call(*app, "StartDriverScan", Json::array({false}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dump(), R"({"updates":null,"checkedAt":0,"checking":true})");
  // While it hangs, the state answers and a forced call starts nothing more.
  EXPECT_EQ(Call(*app, "DriverScanState", Json::array())->dump(), first->dump());
  EXPECT_EQ(Call(*app, "StartDriverScan", Json::array({true}))->dump(), first->dump());
  release.set_value();
  auto s = WaitIdle();
  EXPECT_EQ(Titles(s), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(s.checked_at, NowMs());
  EXPECT_EQ(wua.automation.Apartments(), 1);
  EXPECT_EQ(wua.automation.Live(), 0);
}

// `veskari call StartDriverScan` ends, and its App with it, while the search
// still runs: the search must finish without reaching into the App.
TEST_F(DriverOps, ASearchOutlivesItsApp) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  wua.searcher->On("Search", [gate](const std::vector<automation::Arg>&) -> Result<fakes::FakeValue> {
    gate.wait();
    auto result = fakes::MakeObject("result");
    result->Set("Updates", test::WuCollection({Wua::Update({"id-a", "Alpha"})}));
    return result;
  });
  ASSERT_TRUE(Call(*app, "StartDriverScan", Json::array({false})));
  std::shared_ptr<DriverScan> scan = app->scan;
  app.reset();
  release.set_value();
  while (scan->Snapshot().checking) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(Titles(scan->Snapshot()), std::vector<std::string>{"Alpha"});
}

TEST_F(DriverOps, ASearchFailureEndsInTheState) {
  wua.automation.classes.erase("Microsoft.Update.Session");
  for (int i = 0; i < 20; ++i) {
    // A search that fails at once still answers the call that started it as running.
    auto started = Call(*app, "StartDriverScan", Json::array({false}));
    ASSERT_TRUE(started);
    EXPECT_TRUE((*started)["checking"].get<bool>());
    WaitIdle();
  }
  auto s = WaitIdle();
  EXPECT_EQ(
      ToJson(s).dump(),
      R"({"updates":null,"checkedAt":0,"checking":false,"error":"Windows Update unavailable: Invalid class string"})");
}

// With no thread to be had the search ends at once, so the page never waits on "Checking…".
TEST_F(DriverOps, ASearchWhoseWorkerCannotStartEndsWithThatError) {
  auto no_thread = [](std::function<void()>) -> Status { return Fail("Resource temporarily unavailable", 11); };
  auto r = StartDriverScanWith(*app, false, no_thread);
  ASSERT_TRUE(r);
  const std::string failed =
      R"({"updates":null,"checkedAt":0,"checking":false,"error":"couldn't start the driver search: Resource temporarily unavailable"})";
  EXPECT_EQ(r->dump(), failed);
  EXPECT_EQ(Call(*app, "DriverScanState", Json::array())->dump(), failed);
  EXPECT_EQ(wua.automation.Apartments(), 0);
  // The next call tries again; a worker that starts finds the updates and clears the error.
  wua.Offer({Wua::Update({"id-a", "Alpha"})});
  ASSERT_TRUE(Call(*app, "StartDriverScan", Json::array({false})));
  auto s = WaitIdle();
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(Titles(s), std::vector<std::string>{"Alpha"});
}

TEST_F(DriverOps, InstallingNeedsAdminRights) {
  ASSERT_TRUE(app->scan->Begin(false, NowMs()));
  app->scan->Finish(Updates({"Alpha"}), NowMs());
  auto r = InstallDrivers(*app, {"id-Alpha"}, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "installing drivers needs admin rights; start the app with \u201cRun as administrator\u201d");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(commands.Runs().empty());
  EXPECT_EQ(wua.automation.Apartments(), 0);
  EXPECT_EQ(Titles(app->scan->Snapshot()), std::vector<std::string>{"Alpha"});
}

TEST_F(DriverOps, InstalledUpdatesLeaveTheStoredResult) {
  commands.On("powershell.exe", test::RestorePoints(3));
  wua.Offer({Wua::Update({"id-Alpha", "Alpha"}), Wua::Update({"id-Beta", "Beta"})});
  wua.per_update = {3, 4};
  ASSERT_TRUE(app->scan->Begin(false, NowMs()));
  app->scan->Finish(Updates({"Alpha", "Beta", "Gamma"}), NowMs() - 5);
  auto r = InstallDrivers(*app, {"id-Alpha", "id-Beta"}, true);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->dump(),
            R"({"installed":["Alpha"],"failed":["Beta"],"skipped":null,"rebootRequired":false,"restorePoint":true})");
  EXPECT_EQ(events, (std::vector<std::string>{R"(drivers:progress {"stage":"restore","count":2})",
                                              R"(drivers:progress {"stage":"download","count":2})",
                                              R"(drivers:progress {"stage":"install","count":2})"}));
  auto s = app->scan->Snapshot();
  EXPECT_EQ(Titles(s), (std::vector<std::string>{"Beta", "Gamma"}));
  EXPECT_EQ(s.checked_at, NowMs() - 5);  // untouched
}

TEST_F(DriverOps, NetworkMeteredNeverFails) {
  EXPECT_EQ(Call(*app, "NetworkMetered", Json::array())->dump(), "false");  // no PowerShell
  commands.On("powershell.exe", fakes::FakeCommands::Exits(0, "3\r\n"));
  EXPECT_EQ(Call(*app, "NetworkMetered", Json::array())->dump(), "true");
}

}  // namespace
}  // namespace vk
