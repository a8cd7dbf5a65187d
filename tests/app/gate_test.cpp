#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "auth/auth.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_env.h"
#include "fakes/fake_shell.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct GateTest : ::testing::Test {
  testing::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  fakes::FakeShell shell;
  fakes::FakeCredentials creds;  // empty: a status asks no provider
  std::unique_ptr<App> app;

  GateTest() {
    env.set_config_base(dir.path());
  }
  void start() {
    Sys sys;
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &native_files();
    sys.shell = &shell;
    sys.credentials = &creds;
    app = NewApp(sys);
  }

  // Arguments of the right types for any operation.
  json sample_args(const Operation& op) const {
    json args = json::array();
    for (const auto& p : op.params) {
      switch (p.type) {
        case Arg::String: args.push_back(dir.path()); break;
        case Arg::Int32:
        case Arg::Int: args.push_back(7); break;
        case Arg::Bool: args.push_back(true); break;
        case Arg::StringList: args.push_back(json::array({"user-temp"})); break;
      }
    }
    return args;
  }

  // Runs every operation through the gate with a stand-in for its work and
  // returns the names whose work ran; the others must have answered exactly
  // the sign-in-required error.
  std::set<std::string> pass_gate() {
    std::set<std::string> ran;
    for (const Operation& op : operations()) {
      Operation probe = op;
      bool did = false;
      probe.run = [&did](App&, const json&) -> Result<json> {
        did = true;
        return json(nullptr);
      };
      auto r = invoke(*app, probe, sample_args(op));
      if (did) {
        EXPECT_TRUE(r) << op.name;
        ran.insert(std::string(op.name));
      } else {
        EXPECT_EQ(r ? std::string("(passed)") : r.error().message, "sign in required") << op.name;
      }
    }
    return ran;
  }

  static std::set<std::string> all_names() {
    std::set<std::string> names;
    for (const auto& op : operations()) names.insert(std::string(op.name));
    return names;
  }
};

const std::set<std::string> kOpenOperations = {
    "AppInfo", "AuthStatus",   "CancelLogin",      "CheckUpdate", "GetPrefs",     "IsAdmin",     "Login",
    "Logout",  "MarkWelcomed", "NetworkMetered", "OpenDownloadPage", "OpenFolder", "OtherAccount", "SetReminderDays"};

TEST_F(GateTest, ConfiguredAndNobodySignedInRefusesTheGatedOperations) {
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "client";
  start();
  EXPECT_EQ(pass_gate(), kOpenOperations);
  std::size_t gated = 0;
  for (const auto& op : operations()) gated += op.gated;
  EXPECT_EQ(gated, 27u);
}

TEST_F(GateTest, NotConfiguredEverythingPasses) {
  start();
  EXPECT_EQ(pass_gate(), all_names());
}

TEST_F(GateTest, SignedInEverythingPasses) {
  dir.write("veskari/auth.json", R"({"clientId":"client"})");
  start();
  app->auth->set_user(auth::User{"s", "Ada", "ada@example.com", ""});
  EXPECT_EQ(pass_gate(), all_names());
}

TEST_F(GateTest, ABrokenFileDoesNotCloseTheGate) {
  dir.write("veskari/auth.json", "{broken");
  start();
  EXPECT_EQ(pass_gate(), all_names());
  auto status = call(*app, "AuthStatus", json::array());
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["configured"], false);
  EXPECT_TRUE((*status)["error"].get<std::string>().starts_with(dir.at("veskari/auth.json") + ": "));
}

// auth.json holding only a client identifier: the issuer defaults to Google's,
// the status says configured, and a gated operation does nothing.
TEST_F(GateTest, OnlyAClientIdentifierSwitchesSignInOn) {
  dir.write("veskari/auth.json", R"({"clientId":"client"})");
  start();
  auto status = call(*app, "AuthStatus", json::array());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->dump(),
            R"({"configured":true,"user":null,"configPath":)" + json(dir.at("veskari/auth.json")).dump() + "}");
  EXPECT_TRUE(app->auth->isGoogle());

  EXPECT_EQ(call(*app, "ListStartup", json::array()).error().message, "sign in required");
  EXPECT_EQ(call(*app, "RevealInExplorer", json::array({dir.path()})).error().message, "sign in required");
  EXPECT_TRUE(shell.started.empty());
  // Argument errors still come first, so a caller learns how to call.
  EXPECT_EQ(call(*app, "RevealInExplorer", json::array()).error().message,
            "RevealInExplorer takes 1 argument (path), got 0");
  EXPECT_TRUE(call(*app, "GetPrefs", json::array()));
}

TEST_F(GateTest, RevealInExplorer) {
  start();
  dir.write("folder/item.txt", "x");
  std::string item = dir.at("folder/item.txt");
  ASSERT_TRUE(call(*app, "RevealInExplorer", json::array({item})));
  ASSERT_EQ(shell.started.size(), 1u);
#ifdef _WIN32
  EXPECT_EQ(shell.started[0].program, "explorer.exe");
  EXPECT_EQ(shell.started[0].args, std::vector<std::string>{"/select," + item});
#else
  EXPECT_EQ(shell.started[0].program, "xdg-open");
  EXPECT_EQ(shell.started[0].args, std::vector<std::string>{dir.at("folder")});
#endif

  // Gone: nothing is started.
  EXPECT_EQ(call(*app, "RevealInExplorer", json::array({dir.at("folder/gone.txt")})).error().message,
            "that item no longer exists");
  EXPECT_EQ(call(*app, "RevealInExplorer", json::array({""})).error().message, "choose a full path");
  EXPECT_EQ(shell.started.size(), 1u);

  // Starting fails: the platform's text comes back.
  shell.fault = Error{"start explorer.exe: not found"};
  EXPECT_EQ(call(*app, "RevealInExplorer", json::array({item})).error().message, "start explorer.exe: not found");
}

TEST(RevealCommand, NamesTheItemOrItsFolder) {
#ifdef _WIN32
  RevealCommand c = reveal_command("C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(c.program, "explorer.exe");
  EXPECT_EQ(c.args, std::vector<std::string>{"/select,C:\\Program Files\\App\\app.exe"});
#else
  RevealCommand c = reveal_command("/home/a/My Files/report.pdf");
  EXPECT_EQ(c.program, "xdg-open");
  EXPECT_EQ(c.args, std::vector<std::string>{"/home/a/My Files"});
  // A relative folder that starts with a dash is not taken for an option.
  EXPECT_EQ(reveal_command("-rf/x").args, std::vector<std::string>{"./-rf"});
#endif
}

}  // namespace
}  // namespace vk
