#include <gtest/gtest.h>

#include <mutex>

#include "app/app.h"
#include "app/app_fixture.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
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

}  // namespace
}  // namespace vk
