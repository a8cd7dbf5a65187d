#include <gtest/gtest.h>

#include "app/app.h"
#include "auth/auth.h"
#include "auth/fake_provider.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct AuthOpsTest : ::testing::Test {
  testing::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  fakes::FakeCredentials creds;
  testing::FakeProvider provider{clock};
  std::unique_ptr<App> app;

  AuthOpsTest() {
    env.set_config_base(dir.path());
    env.vars["VESKARI_OIDC_ISSUER"] = provider.Issuer();
    env.vars["VESKARI_OIDC_CLIENT_ID"] = "veskari-test";
    env.vars["VESKARI_OIDC_CLIENT_SECRET"] = "s3cret";
  }
  void Start() {
    Sys sys;
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &native_files();
    sys.http = &native_http();
    sys.crypto = &native_crypto();
    sys.credentials = &creds;
    app = NewApp(sys);
    app->startup(ShellContext{[this](const std::string& url) { provider.Open(url); }, nullptr, nullptr});
  }
  json Call(const char* op) {
    auto r = call(*app, op, json::array());
    EXPECT_TRUE(r) << op << ": " << r.error().message;
    return r ? *r : json();
  }
};

TEST_F(AuthOpsTest, AuthStatusTriesOnceWhileNobodyIsSignedIn) {
  creds.entries[{auth::kTokenService, auth::kTokenAccount}] = "t1";
  Start();
  // The provider refuses nothing but is unreachable for this token: one attempt per call.
  provider.refresh_error = "temporarily_unavailable";
  EXPECT_EQ(Call("AuthStatus")["error"], auth::kConnectionMessage);
  auto calls = provider.TokenCalls().size();  // one attempt (Basic, then form fields)
  EXPECT_EQ(Call("AuthStatus")["user"], nullptr);
  EXPECT_EQ(provider.TokenCalls().size(), 2 * calls);

  provider.refresh_error.clear();
  provider.AcceptRefresh("t1");
  json s = Call("AuthStatus");
  EXPECT_EQ(s["user"]["email"], "ada@example.org");
  EXPECT_FALSE(s.contains("error"));
  int requests = provider.Requests();
  EXPECT_EQ(Call("AuthStatus")["user"]["email"], "ada@example.org");
  EXPECT_EQ(provider.Requests(), requests);  // signed in: no request
}

TEST_F(AuthOpsTest, LoginLogoutAndTheGate) {
  Start();
  EXPECT_EQ(call(*app, "ListStartup", json::array()).error().message, "sign in required");
  json user = Call("Login");
  EXPECT_EQ(user["name"], "Ada Lovelace");
  EXPECT_TRUE(app->auth->Allowed());
  EXPECT_TRUE(creds.Get(auth::kTokenService, auth::kTokenAccount));
  EXPECT_EQ(Call("CancelLogin"), nullptr);  // nothing waiting: no effect
  EXPECT_EQ(Call("Logout"), nullptr);
  EXPECT_FALSE(app->auth->Allowed());
  EXPECT_FALSE(creds.Get(auth::kTokenService, auth::kTokenAccount));
}

TEST_F(AuthOpsTest, DeleteSettingsSignsOutAndRemovesBothFolders) {
  dir.write("veskari/state.json", "{}");
  dir.write("veskari/sub/x.txt", "x");
  dir.write("corvane/state.json", "{}");
  Start();
  EXPECT_EQ(call(*app, "DeleteSettings", json::array()).error().message, "sign in required");
  EXPECT_TRUE(native_files().lstat(dir.at("veskari")));
  ASSERT_TRUE(Call("Login").is_object());
  creds.entries[{auth::kLegacyTokenService, auth::kTokenAccount}] = "old";
  EXPECT_EQ(Call("DeleteSettings"), nullptr);
  EXPECT_FALSE(native_files().lstat(dir.at("veskari")));
  EXPECT_FALSE(native_files().lstat(dir.at("corvane")));
  EXPECT_TRUE(creds.entries.empty());
  EXPECT_FALSE(app->auth->Allowed());
  // Preferences stay in memory; neither folder existing is no error.
  EXPECT_TRUE(call(*app, "GetPrefs", json::array()));
  env.vars.erase("VESKARI_OIDC_CLIENT_ID");
  Start();
  EXPECT_EQ(Call("DeleteSettings"), nullptr);
}

}  // namespace
}  // namespace vk
