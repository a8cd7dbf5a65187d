#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/open_operations.h"
#include "auth/auth.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_env.h"
#include "fakes/fake_shell.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/shell.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct GateTest : test::AppFixture {
  fakes::FakeShell shell;
  fakes::FakeCredentials creds;  // empty: a status asks no provider

  GateTest() {
    sys.shell = &shell;
    sys.credentials = &creds;
  }

  // Arguments of the right types for any operation.
  Json SampleArgs(const Operation& op) const {
    Json args = Json::array();
    for (const auto& p : op.params) {
      switch (p.type) {
        case Arg::String:
          args.push_back(dir.Path());
          break;
        case Arg::Int32:
        case Arg::Int:
          args.push_back(7);
          break;
        case Arg::Bool:
          args.push_back(true);
          break;
        case Arg::StringList:
          args.push_back(Json::array({"user-temp"}));
          break;
        case Arg::Object:
          args.push_back(Json::object());
          break;
      }
    }
    return args;
  }

  // Runs every operation through the gate with a stand-in for its work and
  // returns the names whose work ran; the others must have answered exactly
  // the sign-in-required error.
  std::set<std::string> PassGate() {
    std::set<std::string> ran;
    for (const Operation& op : Operations()) {
      Operation probe = op;
      bool did = false;
      probe.run = [&did](App&, const Json&) -> Result<Json> {
        did = true;
        return Json(nullptr);
      };
      auto r = Invoke(*app, probe, SampleArgs(op));
      if (did) {
        EXPECT_TRUE(r) << op.name;
        ran.insert(std::string(op.name));
      } else {
        EXPECT_EQ(r ? std::string("(passed)") : r.error().message, "sign in required") << op.name;
      }
    }
    return ran;
  }

  static std::set<std::string> AllNames() {
    std::set<std::string> names;
    for (const auto& op : Operations()) names.insert(std::string(op.name));
    return names;
  }
};

using test::kOpenOperations;

TEST_F(GateTest, ConfiguredAndNobodySignedInRefusesTheGatedOperations) {
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "client";
  Start();
  EXPECT_EQ(PassGate(), kOpenOperations);
  std::size_t gated = 0;
  for (const auto& op : Operations()) gated += op.gated;
  EXPECT_EQ(gated, AllNames().size() - kOpenOperations.size());
}

TEST_F(GateTest, NotConfiguredEverythingPasses) {
  Start();
  EXPECT_EQ(PassGate(), AllNames());
}

TEST_F(GateTest, SignedInEverythingPasses) {
  dir.Write("veskari/auth.json", R"({"clientId":"client"})");
  Start();
  app->auth->SetUser(auth::User{"s", "Ada", "ada@example.com", ""});
  EXPECT_EQ(PassGate(), AllNames());
}

TEST_F(GateTest, ABrokenFileDoesNotCloseTheGate) {
  dir.Write("veskari/auth.json", "{broken");
  Start();
  EXPECT_EQ(PassGate(), AllNames());
  auto status = Call(*app, "AuthStatus", Json::array());
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["configured"], false);
  EXPECT_TRUE((*status)["error"].get<std::string>().starts_with(dir.At("veskari/auth.json") + ": "));
}

// auth.json holding only a client identifier: the issuer defaults to Google's,
// the status says configured, and a gated operation does nothing.
TEST_F(GateTest, OnlyAClientIdentifierSwitchesSignInOn) {
  dir.Write("veskari/auth.json", R"({"clientId":"client"})");
  Start();
  auto status = Call(*app, "AuthStatus", Json::array());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->dump(),
            R"({"configured":true,"user":null,"configPath":)" + Json(dir.At("veskari/auth.json")).dump() + "}");
  EXPECT_TRUE(app->auth->IsGoogle());

  EXPECT_EQ(Call(*app, "ListStartup", Json::array()).error().message, "sign in required");
  EXPECT_EQ(Call(*app, "RevealInExplorer", Json::array({dir.Path()})).error().message, "sign in required");
  EXPECT_TRUE(shell.started.empty());
  // Argument errors still come first, so a caller learns how to call.
  EXPECT_EQ(Call(*app, "RevealInExplorer", Json::array()).error().message,
            "RevealInExplorer takes 1 argument (path), got 0");
  EXPECT_TRUE(Call(*app, "GetPrefs", Json::array()));
}

TEST_F(GateTest, RevealInExplorer) {
  Start();
  dir.Write("folder/item.txt", "x");
  std::string item = dir.At("folder/item.txt");
  ASSERT_TRUE(Call(*app, "RevealInExplorer", Json::array({item})));
  ASSERT_EQ(shell.started.size(), 1u);
#ifdef _WIN32
  EXPECT_EQ(shell.started[0].program, "explorer.exe");
  EXPECT_EQ(shell.started[0].args, std::vector<std::string>{"/select," + item});
#else
  EXPECT_EQ(shell.started[0].program, "xdg-open");
  EXPECT_EQ(shell.started[0].args, std::vector<std::string>{dir.At("folder")});
#endif

  // Gone: nothing is started.
  EXPECT_EQ(Call(*app, "RevealInExplorer", Json::array({dir.At("folder/gone.txt")})).error().message,
            "that item no longer exists");
  EXPECT_EQ(Call(*app, "RevealInExplorer", Json::array({""})).error().message, "choose a full path");
  EXPECT_EQ(shell.started.size(), 1u);

  // Starting fails: the platform's text comes back.
  shell.fault = Error{"start explorer.exe: not found"};
  EXPECT_EQ(Call(*app, "RevealInExplorer", Json::array({item})).error().message, "start explorer.exe: not found");
}

TEST(RevealCommand, NamesTheItemOrItsFolder) {
#ifdef _WIN32
  RevealCommand c = RevealCommandFor("C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(c.program, "explorer.exe");
  EXPECT_EQ(c.args, std::vector<std::string>{"/select,C:\\Program Files\\App\\app.exe"});
#else
  RevealCommand c = RevealCommandFor("/home/a/My Files/report.pdf");
  EXPECT_EQ(c.program, "xdg-open");
  EXPECT_EQ(c.args, std::vector<std::string>{"/home/a/My Files"});
  // A relative folder that starts with a dash is not taken for an option.
  EXPECT_EQ(RevealCommandFor("-rf/x").args, std::vector<std::string>{"./-rf"});
#endif
}

}  // namespace
}  // namespace vk
