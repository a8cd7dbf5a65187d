#include "auth/auth.h"

#include <gtest/gtest.h>

#include "base/paths.h"
#include "fakes/fake_env.h"
#include "fakes/faulty_files.h"
#include "platform/native.h"
#include "platform/sys.h"
#include "support/tempdir.h"

namespace vk::auth {
namespace {

struct ConfigTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FaultyFiles files{NativeFiles()};
  Sys sys;

  ConfigTest() {
    env.SetConfigBase(dir.Path());
    sys.env = &env;
    sys.files = &files;
  }
  std::string Path() const { return dir.At("veskari/auth.json"); }
  void Write(std::string_view text) const { dir.Write("veskari/auth.json", text); }
};

TEST_F(ConfigTest, PathIsInTheSettingsFolder) { EXPECT_EQ(ConfigPath(sys), Path()); }

TEST_F(ConfigTest, FileAndEnvironment) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no auth.json
    std::map<std::string, std::string> vars;
    const char* issuer;
    const char* client_id;
    const char* secret;
    bool enabled;
  };
  const Case cases[] = {
      {"nothing configured", nullptr, {}, kGoogleIssuer, "", "", false},
      {"only a client identifier", R"({"clientId":"app-1"})", {}, kGoogleIssuer, "app-1", "", true},
      {"keys in any case, unknown keys ignored, issuer trimmed but keeps its slash",
       R"({"ISSUER":"  https://id.example/  ","ClientID":"\tapp-2 ","clientsecret":" s ","other":1})",
       {},
       "https://id.example/",
       "app-2",
       " s ",
       true},
      {"null keeps the default", R"({"issuer":null,"clientId":"c"})", {}, kGoogleIssuer, "c", "", true},
      {"the variable wins over the file",
       R"({"clientId":"from-file"})",
       {{"VESKARI_OIDC_CLIENT_ID", "from-env"}},
       kGoogleIssuer,
       "from-env",
       "",
       true},
      {"an empty variable falls to its legacy twin",
       nullptr,
       {{"VESKARI_OIDC_CLIENT_ID", ""}, {"CORVANE_OIDC_CLIENT_ID", "legacy"}},
       kGoogleIssuer,
       "legacy",
       "",
       true},
      {"the current name wins over the legacy one",
       nullptr,
       {{"VESKARI_OIDC_ISSUER", " https://a.example "},
        {"CORVANE_OIDC_ISSUER", "https://b.example"},
        {"CORVANE_OIDC_CLIENT_SECRET", " legacy secret "}},
       "https://a.example",
       "",
       " legacy secret ",
       false},
      {"an empty issuer switches sign-in off", R"({"issuer":"","clientId":"c"})", {}, "", "c", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir fresh;
#ifdef _WIN32
    env.vars = {{"AppData", fresh.Path()}};
#else
    env.vars = {{"XDG_CONFIG_HOME", fresh.Path()}};
#endif
    for (const auto& [k, v] : c.vars) env.vars[k] = v;
    if (c.file) fresh.Write("veskari/auth.json", c.file);
    Loaded got = LoadConfig(sys);
    EXPECT_FALSE(got.error) << got.error->message;
    EXPECT_EQ(got.config.issuer, c.issuer);
    EXPECT_EQ(got.config.client_id, c.client_id);
    EXPECT_EQ(got.config.client_secret, c.secret);
    EXPECT_EQ(got.config.Enabled(), c.enabled);
  }
}

TEST_F(ConfigTest, ScopesAreRead) {
  Write(R"({"clientId":"c","scopes":["groups","offline_access"]})");
  Loaded got = LoadConfig(sys);
  ASSERT_FALSE(got.error);
  EXPECT_EQ(got.config.scopes, (std::vector<std::string>{"groups", "offline_access"}));
  EXPECT_EQ(ToJson(got.config).dump(),
            R"({"issuer":"https://accounts.google.com","clientId":"c","scopes":["groups","offline_access"]})");
}

TEST_F(ConfigTest, ParseErrorKeepsWhatWasFilledAndIgnoresTheEnvironment) {
  env.vars["VESKARI_OIDC_ISSUER"] = "https://env.example";
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "env-client";
  struct Case {
    const char* file;
    const char* client_id;  // what the parser had filled when it stopped
    const char* message;    // the part after "<path>: "; nullptr: any parser text
  };
  const Case cases[] = {
      {"{not json", "", nullptr},
      {"", "", nullptr},
      {R"(["clientId","c"])", "", "expected a JSON object, got a list"},
      {R"({"clientId":"c","issuer":5})", "c", "issuer: expected a string, got a number"},
      {R"({"issuer":false,"clientId":"c"})", "", "issuer: expected a string, got true or false"},
      {R"({"clientId":"c","scopes":["a",1]})", "c", "scopes: expected a list of strings, got a number in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file);
    Loaded got = LoadConfig(sys);
    ASSERT_TRUE(got.error);
    const std::string prefix = Path() + ": ";
    ASSERT_TRUE(got.error->message.starts_with(prefix)) << got.error->message;
    if (c.message)
      EXPECT_EQ(got.error->message.substr(prefix.size()), c.message);
    else
      EXPECT_GT(got.error->message.size(), prefix.size());
    EXPECT_EQ(got.config.issuer, kGoogleIssuer);
    EXPECT_EQ(got.config.client_id, c.client_id);
    EXPECT_EQ(got.config.Enabled(), *c.client_id != '\0');
  }
}

TEST_F(ConfigTest, ReadErrorGivesTheDefaultsAndTheErrorUnchanged) {
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "env-client";
  Write("{}");
  files.fail_reads = {"auth.json"};
  Loaded got = LoadConfig(sys);
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->message, "open " + Path() + ": access is denied");
  EXPECT_EQ(got.config.client_id, "");
  EXPECT_FALSE(got.config.Enabled());
}

TEST_F(ConfigTest, AFolderInPlaceOfTheFileIsAReadError) {
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "env-client";
  dir.Write("veskari/auth.json/inside", "x");
  Loaded got = LoadConfig(sys);
  ASSERT_TRUE(got.error);
  EXPECT_FALSE(got.error->message.empty());
  EXPECT_EQ(got.config.client_id, "");
}

TEST(Manager, StatusAndGate) {
  Config on;
  on.client_id = "c";
  Manager m(on, std::nullopt, nullptr, "/x/auth.json");
  EXPECT_EQ(ToJson(m.GetStatus()).dump(), R"({"configured":true,"user":null,"configPath":"/x/auth.json"})");
  EXPECT_FALSE(m.Allowed());

  m.SetUser(User{"sub-1", "Ada", "ada@example.com", ""});
  EXPECT_TRUE(m.Allowed());
  EXPECT_EQ(ToJson(m.GetStatus()).dump(),
            R"({"configured":true,"user":{"subject":"sub-1","name":"Ada","email":"ada@example.com","picture":""},)"
            R"("configPath":"/x/auth.json"})");
  m.SetUser(std::nullopt);
  EXPECT_FALSE(m.Allowed());

  // A broken file does not close the gate by itself: what was loaded counts.
  Manager broken(Config{}, Error{"/x/auth.json: bad"}, nullptr, "/x/auth.json");
  EXPECT_TRUE(broken.Allowed());
  EXPECT_EQ(ToJson(broken.GetStatus()).dump(),
            R"({"configured":false,"user":null,"configPath":"/x/auth.json","error":"/x/auth.json: bad"})");
}

TEST(Manager, IsGoogle) {
  const std::pair<const char*, bool> cases[] = {
      {"https://accounts.google.com", true},          {"https://accounts.google.com///", true},
      {"https://accounts.google.com.example", false}, {"https://accounts.google.com/o", false},
      {"http://accounts.google.com", false},          {"", false},
  };
  for (const auto& [issuer, want] : cases) {
    Config c;
    c.issuer = issuer;
    EXPECT_EQ(Manager(c, std::nullopt, nullptr, "").IsGoogle(), want) << issuer;
  }
}

}  // namespace
}  // namespace vk::auth
