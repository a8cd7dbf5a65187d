#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/open_operations.h"
#include "app/operations.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

TEST(Operations, TableHoldsEveryOperationWithItsGate) {
  std::set<std::string> seen_open, seen_gated;
  for (const auto& op : Operations()) (op.gated ? seen_gated : seen_open).insert(std::string(op.name));
  EXPECT_EQ(seen_open, test::kOpenOperations);
  EXPECT_EQ(seen_gated.size() + seen_open.size(), Operations().size());  // names are unique
}

// The table is every group's rows, each once, in name order, and a name finds its row.
TEST(Operations, TableIsTheRowsOfEveryGroupInNameOrder) {
  std::vector<std::string> rows;
  for (const OperationGroup& group : OperationGroups())
    for (const Operation& op : group.rows()) rows.emplace_back(op.name);
  std::ranges::sort(rows);
  std::vector<std::string> table;
  for (const Operation& op : Operations()) {
    table.emplace_back(op.name);
    EXPECT_EQ(FindOperation(op.name), &op) << op.name;
  }
  EXPECT_EQ(table, rows);
  EXPECT_FALSE(table.empty());
}

TEST(Operations, ArgumentsAreChecked) {
  struct Case {
    const char* op;
    const char* args;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"SetReminderDays", "[30]", nullptr},
      {"PreviewCleanup", R"(["user-temp"])", nullptr},
      {"PreviewCleanup", R"(["user-temp", null])", nullptr},
      {"PreviewCleanup", R"(["user-temp", {"limit": 5}])", nullptr},
      {"PreviewCleanup", "[]", "PreviewCleanup takes 1 to 2 arguments (target identifier, options), got 0"},
      {"PreviewCleanup", R"(["user-temp", {}, 3])",
       "PreviewCleanup takes 1 to 2 arguments (target identifier, options), got 3"},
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
      {"SetStartupEnabled", "[\"hkcu-run|x\", \"yes\"]",
       "SetStartupEnabled: argument 2 (enabled) must be true or false"},
      {"MoveInstall", "[\"C:\\\\A\"]", "MoveInstall takes 2 arguments (program folder path, destination drive), got 1"},
      {"GetPrefs", "[1]", "GetPrefs takes 0 arguments, got 1"},
      {"AnalyzeFolder", R"(["/tmp\u0000/etc"])",
       "AnalyzeFolder: argument 1 (folder path) must not hold a NUL character"},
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

// The kinds each operation's handler takes, as the page and `veskari call`
// send them: a handler whose parameter type changes shows up here.
TEST(Operations, EachOperationTakesItsArgumentsOfTheirKinds) {
  const std::map<std::string, std::vector<std::pair<Arg, std::string>>> want = {
      {"AddCleanupKeep", {{Arg::String, "entry"}}},
      {"AnalyzeFolder", {{Arg::String, "folder path"}}},
      {"AnalyzeTree", {{Arg::String, "folder path"}, {Arg::Object, "options"}}},
      {"CompareSnapshots", {{Arg::String, "snapshot id"}, {Arg::String, "other snapshot id"}}},
      {"DeleteSnapshot", {{Arg::String, "snapshot id"}}},
      {"DeleteLeftover", {{Arg::String, "folder path"}}},
      {"FindDuplicates", {{Arg::String, "folder path"}, {Arg::Object, "options"}}},
      {"GetStorageSuggestions", {{Arg::String, "drive"}}},
      {"InstallDriverUpdates", {{Arg::StringList, "update identifiers"}}},
      {"KillProcess", {{Arg::Int32, "process identifier"}, {Arg::String, "process name"}}},
      {"LargestFiles", {{Arg::String, "folder path"}, {Arg::Int, "days unchanged"}}},
      {"MoveInstall", {{Arg::String, "program folder path"}, {Arg::String, "destination drive"}}},
      {"MoveInstallBack", {{Arg::String, "program folder path"}}},
      {"OpenFolder", {{Arg::String, "folder name"}}},
      {"PreviewCleanup", {{Arg::String, "target identifier"}, {Arg::Object, "options"}}},
      {"RecycleDuplicates", {{Arg::String, "kept copy"}, {Arg::StringList, "copies to recycle"}}},
      {"RemoveCleanupKeep", {{Arg::String, "entry"}}},
      {"RevealInExplorer", {{Arg::String, "path"}}},
      {"RunCleanup", {{Arg::StringList, "target identifiers"}}},
      {"RunSetup", {{Arg::String, "action"}}},
      {"SetAppearance", {{Arg::String, "appearance"}}},
      {"SetReminderDays", {{Arg::Int, "days"}}},
      {"SetStartupEnabled", {{Arg::String, "item identifier"}, {Arg::Bool, "enabled"}}},
      {"StartDriverScan", {{Arg::Bool, "force"}}},
      {"TakeSnapshot", {{Arg::String, "folder path"}}},
      {"UninstallApp", {{Arg::String, "program identifier"}}},
      {"UninstallOldVersion", {{Arg::String, "program identifier"}}},
  };
  for (const auto& op : Operations()) {
    std::vector<std::pair<Arg, std::string>> got;
    for (const auto& p : op.params) {
      got.emplace_back(p.type, std::string(p.name));
      // Only options, the age of the largest files and a second snapshot may be left off.
      EXPECT_EQ(p.optional, p.name == "options" || p.name == "days unchanged" || p.name == "other snapshot id")
          << op.name << " " << p.name;
    }
    auto it = want.find(std::string(op.name));
    EXPECT_EQ(got, it == want.end() ? decltype(got){} : it->second) << op.name;
  }
}

struct AppTest : test::AppFixture {
  AppTest() { Start(); }
};

// A value of the right kind for each parameter, and values of every other kind.
Json RightFor(Arg a) {
  switch (a) {
    case Arg::String:
      return "/no such folder";
    case Arg::Int32:
    case Arg::Int:
      return 7;
    case Arg::Bool:
      return false;
    case Arg::StringList:
      return Json::array({"user-temp"});
    case Arg::Object:
      return Json::object();
  }
  return nullptr;
}

struct WrongKind {
  const char* must_be;  // how the message names the kind
  std::vector<Json> values;
};

WrongKind WrongFor(Arg a) {
  const Json null_value = nullptr, object = Json::object({{"a", 1}});
  switch (a) {
    case Arg::String:
      return {"a string", {7, true, null_value, Json::array({"x"}), object}};
    case Arg::Int32:
      return {"a whole number that fits in 32 bits", {"7", 1.5, true, null_value, 2147483648LL, Json::array({7})}};
    case Arg::Int:
      return {"a whole number", {"7", 1.5, false, null_value, Json::array({7}), object}};
    case Arg::Bool:
      return {"true or false", {"true", 1, null_value, Json::array({true})}};
    case Arg::StringList:
      return {"a list of strings", {"user-temp", Json::array({"a", 3}), Json::array({null_value}), null_value, object}};
    case Arg::Object:
      return {"an object", {"{}", 7, true, Json::array({object})}};
  }
  return {};
}

// Every argument of every operation, sent as each wrong kind with the others
// right, is refused before the handler or the gate, in one form naming the
// operation, the argument's place and name, and the kind it must be.
TEST_F(AppTest, AWrongKindOfArgumentIsNamedAlikeForEveryOperation) {
  std::size_t checked = 0;
  for (const Operation& op : Operations()) {
    Json right = Json::array();
    for (const auto& p : op.params) right.push_back(RightFor(p.type));
    EXPECT_TRUE(CheckArguments(op, right)) << op.name << right.dump();
    for (std::size_t i = 0; i < op.params.size(); ++i) {
      const Param& p = op.params[i];
      WrongKind wrong = WrongFor(p.type);
      for (const Json& v : wrong.values) {
        if (p.optional && v.is_null()) continue;  // null stands for a left-off optional argument
        Json args = right;
        args[i] = v;
        auto r = Call(*app, op.name, args);
        ASSERT_FALSE(r) << op.name << args.dump();
        EXPECT_TRUE(r.error().usage) << op.name << args.dump();
        EXPECT_EQ(r.error().message, std::string(op.name) + ": argument " + std::to_string(i + 1) + " (" +
                                         std::string(p.name) + ") must be " + wrong.must_be)
            << args.dump();
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 20u * 4);  // twenty arguments in the table, each sent wrongly several ways
}

TEST_F(AppTest, CallsRunThroughTheTable) {
  auto unknown = Call(*app, "Frobnicate", Json::array());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "unknown operation \"Frobnicate\"");
  EXPECT_TRUE(unknown.error().usage);

  EXPECT_EQ(Call(*app, "GetPrefs", Json::array())->dump(),
            R"({"welcomed":false,"reminderDays":14,"daysSinceTidy":-1,"appearance":"light"})");
  EXPECT_EQ(Call(*app, "SetReminderDays", Json::array({366})).error().message,
            "reminder must be between 0 and 365 days");
  ASSERT_TRUE(Call(*app, "SetReminderDays", Json::array({7})));
  ASSERT_TRUE(Call(*app, "MarkWelcomed", Json::array()));
  EXPECT_EQ(Call(*app, "GetPrefs", Json::array())->dump(),
            R"({"welcomed":true,"reminderDays":7,"daysSinceTidy":-1,"appearance":"light"})");
  EXPECT_EQ(Call(*app, "ListDrivers", Json::array()).error().message, "not available on this system");
  auto failed = Call(*app, "SetReminderDays", Json::array({-1}));
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().usage);  // a refusal of the operation, not a wrong call
}

TEST_F(AppTest, WhatAnOperationThrowsBecomesItsError) {
  const Operation throws_runtime{
      "Broken", false, {}, [](App&, const Json&) -> Result<Json> { throw std::runtime_error("vector too long"); }};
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
