#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_fixture.h"
#include "auth/auth.h"
#include "auth/fake_provider.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_env.h"
#include "fakes/refusing_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct AuthOpsTest : test::AppFixture {
  fakes::FakeCredentials creds;
  test::FakeProvider provider{clock};

  AuthOpsTest() {
    env.vars["VESKARI_OIDC_ISSUER"] = provider.Issuer();
    env.vars["VESKARI_OIDC_CLIENT_ID"] = "veskari-test";
    env.vars["VESKARI_OIDC_CLIENT_SECRET"] = "s3cret";
    sys.http = &NativeHttp();
    sys.crypto = &NativeCrypto();
    sys.credentials = &creds;
  }
  // The browser the sign-in opens is the provider's.
  ShellContext Browser() {
    return ShellContext{[this](const std::string& url) { provider.Open(url); }, nullptr, nullptr};
  }
  Json Call(const char* op) {
    auto r = vk::Call(*app, op, Json::array());
    EXPECT_TRUE(r) << op << ": " << r.error().message;
    return r ? *r : Json();
  }
};

TEST_F(AuthOpsTest, AuthStatusTriesOnceWhileNobodyIsSignedIn) {
  creds.entries[{auth::kTokenService, auth::kTokenAccount}] = "t1";
  Start(Browser());
  // The provider refuses nothing but is unreachable for this token: one attempt per call.
  provider.refresh_error = "temporarily_unavailable";
  EXPECT_EQ(Call("AuthStatus")["error"], auth::kConnectionMessage);
  auto calls = provider.TokenCalls().size();  // one attempt (Basic, then form fields)
  EXPECT_EQ(Call("AuthStatus")["user"], nullptr);
  EXPECT_EQ(provider.TokenCalls().size(), 2 * calls);

  provider.refresh_error.clear();
  provider.AcceptRefresh("t1");
  Json s = Call("AuthStatus");
  EXPECT_EQ(s["user"]["email"], "ada@example.org");
  EXPECT_FALSE(s.contains("error"));
  int requests = provider.Requests();
  EXPECT_EQ(Call("AuthStatus")["user"]["email"], "ada@example.org");
  EXPECT_EQ(provider.Requests(), requests);  // signed in: no request
}

TEST_F(AuthOpsTest, LoginLogoutAndTheGate) {
  Start(Browser());
  EXPECT_EQ(vk::Call(*app, "ListStartup", Json::array()).error().message, "sign in required");
  Json user = Call("Login");
  EXPECT_EQ(user["name"], "Ada Lovelace");
  EXPECT_TRUE(app->auth->Allowed());
  EXPECT_TRUE(creds.Get(auth::kTokenService, auth::kTokenAccount));
  EXPECT_EQ(Call("CancelLogin"), nullptr);  // nothing waiting: no effect
  EXPECT_EQ(Call("Logout"), nullptr);
  EXPECT_FALSE(app->auth->Allowed());
  EXPECT_FALSE(creds.Get(auth::kTokenService, auth::kTokenAccount));
}

TEST_F(AuthOpsTest, DeleteSettingsSignsOutAndRemovesBothFolders) {
  dir.Write("veskari/state.json", "{}");
  dir.Write("veskari/sub/x.txt", "x");
  dir.Write("corvane/state.json", "{}");
  Start(Browser());
  EXPECT_EQ(vk::Call(*app, "DeleteSettings", Json::array()).error().message, "sign in required");
  EXPECT_TRUE(NativeFiles().Lstat(dir.At("veskari")));
  ASSERT_TRUE(Call("Login").is_object());
  creds.entries[{auth::kLegacyTokenService, auth::kTokenAccount}] = "old";
  EXPECT_EQ(Call("DeleteSettings"), nullptr);
  EXPECT_FALSE(NativeFiles().Lstat(dir.At("veskari")));
  EXPECT_FALSE(NativeFiles().Lstat(dir.At("corvane")));
  EXPECT_TRUE(creds.entries.empty());
  EXPECT_FALSE(app->auth->Allowed());
  // Preferences stay in memory; neither folder existing is no error.
  EXPECT_TRUE(vk::Call(*app, "GetPrefs", Json::array()));
  env.vars.erase("VESKARI_OIDC_CLIENT_ID");
  Start(Browser());
  EXPECT_EQ(Call("DeleteSettings"), nullptr);
}

// Without a known settings folder the folder would be taken from wherever the
// program was started: nothing is deleted and nobody is signed out.
TEST_F(AuthOpsTest, DeleteSettingsRefusesWithoutAKnownSettingsFolder) {
#ifdef _WIN32
  constexpr const char* kVar = "AppData";
  const std::vector<std::string> relative = {"Roaming", "C:Roaming", "\\Roaming"};
#else
  constexpr const char* kVar = "XDG_CONFIG_HOME";
  const std::vector<std::string> relative = {"config", "./config"};
#endif
  fakes::RefusingFiles files(NativeFiles());
  sys.files = &files;
  std::vector<std::optional<std::string>> values = {std::nullopt};
  values.insert(values.end(), relative.begin(), relative.end());
  for (const auto& value : values) {
    SCOPED_TRACE(value.value_or("unset"));
    env.vars.erase(kVar);
    if (value) env.vars[kVar] = *value;
    Start(Browser());
    ASSERT_TRUE(Call("Login").is_object());
    auto r = vk::Call(*app, "DeleteSettings", Json::array());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "the settings folder is not known (AppData is not set), so nothing was deleted");
    EXPECT_EQ(files.Changes(), std::vector<std::string>{});
    EXPECT_TRUE(app->auth->Allowed());
    EXPECT_TRUE(creds.Get(auth::kTokenService, auth::kTokenAccount));
  }
}

}  // namespace
}  // namespace vk
