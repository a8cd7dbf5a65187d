#include <gtest/gtest.h>

#include <mutex>

#include "app/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct MoverOps : ::testing::Test {
  testing::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  fakes::FakeRegistry registry;
  std::unique_ptr<App> app;
  std::mutex mu;
  std::vector<std::pair<std::string, json>> events;

  MoverOps() {
    env.set_config_base(dir.path());
    Sys sys = native_sys();
    sys.env = &env;
    sys.clock = &clock;
    sys.registry = &registry;
    app = NewApp(sys);
    app->startup(ShellContext{nullptr,
                              [this](const std::string& name, const json& payload) {
                                std::lock_guard lock(mu);
                                events.emplace_back(name, payload);
                              },
                              nullptr});
  }
};

TEST_F(MoverOps, MoveReportsProgressAsEventsAndPassesErrorsOn) {
  dir.write("Games/Game/game.exe", "x");
  auto r = call(*app, "MoveInstall", json::array({dir.at("Games/Game"), "D:"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "that folder isn't a program Windows lists as installed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "move:progress");
  EXPECT_EQ(events[0].second.dump(), R"({"name":"Game","stage":"checking","percent":0.0})");

  events.clear();
  auto back = call(*app, "MoveInstallBack", json::array({dir.at("Games/Game")}));
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message, "that install isn't currently moved");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second["stage"], "checking");
}

TEST_F(MoverOps, NothingRegisteredListsNothing) {
  auto installs = call(*app, "ScanInstalls", json::array());
  ASSERT_TRUE(installs);
  EXPECT_TRUE(installs->is_null());
  auto leftovers = call(*app, "ScanLeftovers", json::array());
  ASSERT_TRUE(leftovers);
  EXPECT_TRUE(leftovers->is_null());
  dir.write("Precious/a.doc", "p");
  auto del = call(*app, "DeleteLeftover", json::array({dir.at("Precious")}));
  ASSERT_FALSE(del);
  EXPECT_EQ(del.error().message, "that isn't a leftover copy");
  EXPECT_TRUE(exists(native_files(), dir.at("Precious/a.doc")));
}

}  // namespace
}  // namespace vk
