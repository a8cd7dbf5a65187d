#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/app_fixture.h"
#include "appdir/appdir.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_volumes.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct MoverOps : test::AppFixture {
  fakes::FakeRegistry registry;
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> events;

  MoverOps() {
    sys = NativeSys();
    sys.env = &env;
    sys.clock = &clock;
    sys.registry = &registry;
    Start(ShellContext{nullptr,
                       [this](const std::string& name, const Json& payload) {
                         std::lock_guard lock(mu);
                         events.emplace_back(name, payload);
                       },
                       nullptr});
  }
};

TEST_F(MoverOps, MoveReportsProgressAsEventsAndPassesErrorsOn) {
  dir.Write("Games/Game/game.exe", "x");
  auto r = Call(*app, "MoveInstall", Json::array({dir.At("Games/Game"), "D:"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "that folder isn't a program Windows lists as installed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "move:progress");
  EXPECT_EQ(events[0].second.dump(), R"({"name":"Game","stage":"checking","percent":0.0})");

  events.clear();
  auto back = Call(*app, "MoveInstallBack", Json::array({dir.At("Games/Game")}));
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message, "that install isn't currently moved");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second["stage"], "checking");
}

TEST_F(MoverOps, NothingRegisteredListsNothing) {
  auto installs = Call(*app, "ScanInstalls", Json::array());
  ASSERT_TRUE(installs);
  EXPECT_TRUE(installs->is_null());
  auto leftovers = Call(*app, "ScanLeftovers", Json::array());
  ASSERT_TRUE(leftovers);
  EXPECT_TRUE(leftovers->is_null());
  dir.Write("Precious/a.doc", "p");
  auto del = Call(*app, "DeleteLeftover", Json::array({dir.At("Precious")}));
  ASSERT_FALSE(del);
  EXPECT_EQ(del.error().message, "that isn't a leftover copy");
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("Precious/a.doc")));
}

// A move a crash cut off: the settings that say where its files are stay
// until the App's recovery, which runs behind the first look, has finished it.
TEST_F(MoverOps, AnUnfinishedMoveKeepsTheSettingsUntilRecovered) {
  fakes::FakeVolumes volumes;
  volumes.volumes["C:"] = {dir.At("C")};
  volumes.volumes["D:"] = {dir.At("D")};
  app->sys.volumes = &volumes;
  dir.Write("C/Games/Game/game.exe", "MZ");
  dir.Write("D/Moved Programs/Game/game.exe", "MZ");
  const std::string settings = appdir::Dir(sys);
  mover::Context ctx = MoverContext(*app);
  EXPECT_EQ(ctx.settings_dir, settings);
  mover::JournalEntry cut;
  cut.id = "0123456789abcdef0123456789abcdef";
  cut.operation = mover::kMoveOperation;
  cut.install = dir.At("C/Games/Game");
  cut.dest = dir.At("D/Moved Programs/Game");
  cut.step = mover::kStepCopying;
  ASSERT_TRUE(mover::WriteMarker(ctx, cut.dest, mover::Marker{cut.id, cut.install, cut.operation}));
  ASSERT_TRUE(mover::WriteJournal(ctx, cut));

  auto refused = Call(*app, "DeleteSettings", Json::array());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "a move is still being finished; try again when it ends");
  EXPECT_TRUE(Exists(NativeFiles(), cut.file));

  ASSERT_TRUE(Call(*app, "ScanInstalls", Json::array()));
  for (int i = 0; i < 200 && mover::Busy(ctx); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("D/Moved Programs/Game")));
  EXPECT_EQ(NativeFiles().ReadFile(dir.At("C/Games/Game/game.exe")).value_or(""), "MZ");
  auto deleted = Call(*app, "DeleteSettings", Json::array());
  EXPECT_TRUE(deleted) << deleted.error().message;
  EXPECT_FALSE(Exists(NativeFiles(), settings));
}

}  // namespace
}  // namespace vk
