#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "app/app_fixture.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

TEST(Operations, TableHoldsEveryOperationWithItsGate) {
  const std::set<std::string> open = {"AppInfo",      "AuthStatus",     "CancelLogin", "CheckUpdate",     "GetPrefs",
                                      "IsAdmin",      "Login",          "Logout",      "MarkWelcomed",    "NetworkMetered",
                                      "OpenDownloadPage", "OpenFolder", "OtherAccount", "SetReminderDays"};
  std::set<std::string> seen_open, seen_gated;
  for (const auto& op : Operations()) (op.gated ? seen_gated : seen_open).insert(std::string(op.name));
  EXPECT_EQ(seen_open, open);
  EXPECT_EQ(seen_gated.size() + seen_open.size(), Operations().size());  // names are unique
  EXPECT_EQ(Operations().size(), 41u);
}

TEST(Operations, ArgumentsAreChecked) {
  struct Case {
    const char* op;
    const char* args;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"SetReminderDays", "[30]", nullptr},
      {"SetReminderDays", "[-5]", nullptr},
      {"SetReminderDays", "[]", "SetReminderDays takes 1 argument (days), got 0"},
      {"SetReminderDays", "[\"30\"]", "SetReminderDays: argument 1 (days) must be a whole number"},
      {"SetReminderDays", "[1.5]", "SetReminderDays: argument 1 (days) must be a whole number"},
      {"SetReminderDays", "{}", "SetReminderDays: the arguments must be a JSON list"},
      {"KillProcess", "[2147483647, \"x.exe\"]", nullptr},
      {"KillProcess", "[2147483648, \"x.exe\"]",
       "KillProcess: argument 1 (process identifier) must be a whole number that fits in 32 bits"},
      {"KillProcess", "[-2147483649, \"x.exe\"]",
       "KillProcess: argument 1 (process identifier) must be a whole number that fits in 32 bits"},
      {"RunCleanup", "[[\"user-temp\", \"thumbnails\"]]", nullptr},
      {"RunCleanup", "[[\"user-temp\", 3]]", "RunCleanup: argument 1 (target identifiers) must be a list of strings"},
      {"SetStartupEnabled", "[\"hkcu-run|x\", \"yes\"]", "SetStartupEnabled: argument 2 (enabled) must be true or false"},
      {"MoveInstall", "[\"C:\\\\A\"]", "MoveInstall takes 2 arguments (program folder path, destination drive), got 1"},
      {"GetPrefs", "[1]", "GetPrefs takes 0 arguments, got 1"},
      {"AnalyzeFolder", R"(["/tmp\u0000/etc"])", "AnalyzeFolder: argument 1 (folder path) must not hold a NUL character"},
      {"RunCleanup", R"([["user-temp", "x\u0000"]])",
       "RunCleanup: argument 1 (target identifiers) must not hold a NUL character"},
      {"KillProcess", R"([7, "a\u0000b"])", "KillProcess: argument 2 (process name) must not hold a NUL character"},
  };
  for (const auto& c : cases) {
    const Operation* op = FindOperation(c.op);
    ASSERT_NE(op, nullptr) << c.op;
    auto r = CheckArguments(*op, Json::parse(c.args));
    if (c.error) {
      ASSERT_FALSE(r) << c.op << c.args;
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_TRUE(r.error().usage) << c.op << c.args;
    } else {
      EXPECT_TRUE(r) << c.op << c.args << r.error().message;
    }
  }
}

struct AppTest : test::AppFixture {
  AppTest() { Start(); }
};

TEST_F(AppTest, CallsRunThroughTheTable) {
  auto unknown = Call(*app, "Frobnicate", Json::array());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "unknown operation \"Frobnicate\"");
  EXPECT_TRUE(unknown.error().usage);

  EXPECT_EQ(Call(*app, "GetPrefs", Json::array())->dump(), R"({"welcomed":false,"reminderDays":14,"daysSinceTidy":-1})");
  EXPECT_EQ(Call(*app, "SetReminderDays", Json::array({366})).error().message, "reminder must be between 0 and 365 days");
  ASSERT_TRUE(Call(*app, "SetReminderDays", Json::array({7})));
  ASSERT_TRUE(Call(*app, "MarkWelcomed", Json::array()));
  EXPECT_EQ(Call(*app, "GetPrefs", Json::array())->dump(), R"({"welcomed":true,"reminderDays":7,"daysSinceTidy":-1})");
  EXPECT_EQ(Call(*app, "ListDrivers", Json::array()).error().message, "not available on this system");
  auto failed = Call(*app, "SetReminderDays", Json::array({-1}));
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().usage);  // a refusal of the operation, not a wrong call
}

TEST_F(AppTest, WhatAnOperationThrowsBecomesItsError) {
  const Operation throws_runtime{"Broken", false, {}, [](App&, const Json&) -> Result<Json> {
                                   throw std::runtime_error("vector too long");
                                 }};
  const Operation throws_other{"Odd", false, {}, [](App&, const Json&) -> Result<Json> { throw 42; }};
  auto r = Invoke(*app, throws_runtime, Json::array());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Broken failed: vector too long");
  r = Invoke(*app, throws_other, Json::array());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Odd failed");
}

TEST_F(AppTest, RevealInExplorerTakesFullPathsOnly) {
  for (const char* p : {".", "../..", "etc", ""}) {
    auto r = Call(*app, "RevealInExplorer", Json::array({p}));
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().message, "choose a full path") << p;
  }
  auto gone = Call(*app, "RevealInExplorer", Json::array({dir.Path() + "/no such file"}));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "that item no longer exists");
}

}  // namespace
}  // namespace vk
