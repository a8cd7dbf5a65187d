#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth/auth.h"
#include "auth/fake_provider.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_credentials.h"
#include "platform/native.h"
#include "support/http_client.h"
#include "support/wine.h"

namespace vk::auth {
namespace {

using test::FakeProvider;
using namespace std::chrono_literals;

struct SignInTest : ::testing::Test {
  fakes::FakeClock clock;
  fakes::FakeCredentials creds;
  FakeProvider provider{clock};
  std::unique_ptr<Manager> manager;

  SignInTest() { Make(); }

  Config TestConfig() const {
    Config c;
    c.issuer = provider.Issuer();
    c.client_id = "veskari-test";
    c.client_secret = "s3cret";
    return c;
  }
  void Make(std::optional<Config> c = std::nullopt, Deadlines deadlines = {}) {
    Sys sys;
    sys.clock = &clock;
    sys.http = &NativeHttp();
    sys.crypto = &NativeCrypto();
    sys.credentials = &creds;
    manager = NewManager(
        c ? *c : TestConfig(), std::nullopt, [this](const std::string& url) { provider.Open(url); }, "/cfg/auth.json",
        sys, deadlines);
  }
  std::optional<std::string> Stored() { return creds.Get(kTokenService, kTokenAccount); }
  std::optional<std::string> Legacy() { return creds.Get(kLegacyTokenService, kTokenAccount); }

  // Runs Login on a thread of its own, as the bridge does.
  std::future<Result<User>> LoginAsync() {
    return std::async(std::launch::async, [this] { return manager->Login(); });
  }
  // Waits until the browser has been given n authorization pages.
  void WaitOpened(std::size_t n) {
    for (int i = 0; i < 500 && provider.Opened().size() < n; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(provider.Opened().size(), n);
  }
  // The callback's port answers no more once the sign-in has ended.
  bool ListenerClosed() {
    std::string redirect = provider.LastQuery()["redirect_uri"];
    auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
    return test::HttpRequest(port, "GET", "/callback").status == 0;
  }
};

TEST_F(SignInTest, SignsInAndKeepsTheRefreshToken) {
  auto user = manager->Login();
  ASSERT_TRUE(user) << user.error().message;
  EXPECT_EQ(
      ToJson(*user).dump(),
      R"({"subject":"user-1","name":"Ada Lovelace","email":"ada@example.org","picture":"https://example.org/ada.png"})");
  EXPECT_TRUE(manager->Allowed());
  EXPECT_EQ(ToJson(manager->GetStatus())["user"]["name"], "Ada Lovelace");
  EXPECT_EQ(Stored().value_or(""), "rt-2");

  auto q = provider.LastQuery();
  EXPECT_EQ(q["response_type"], "code");
  EXPECT_EQ(q["client_id"], "veskari-test");
  EXPECT_TRUE(q["redirect_uri"].starts_with("http://127.0.0.1:")) << q["redirect_uri"];
  EXPECT_TRUE(q["redirect_uri"].ends_with("/callback"));
  EXPECT_EQ(q["scope"], "openid profile email offline_access");
  EXPECT_EQ(q["code_challenge_method"], "S256");
  EXPECT_EQ(q["state"].size(), 43u);
  EXPECT_EQ(q["nonce"].size(), 43u);
  EXPECT_EQ(q["code_challenge"].size(), 43u);
  EXPECT_NE(q["state"], q["nonce"]);
  EXPECT_EQ(q["prompt"], "select_account");
  EXPECT_FALSE(q.contains("access_type"));

  EXPECT_EQ(provider.LastCallbackStatus(), 200);
  EXPECT_NE(provider.LastCallbackBody().find("<title>Signed in</title>"), std::string::npos);
  EXPECT_NE(provider.LastCallbackBody().find("You can close this tab and return to Veskari."), std::string::npos);
  EXPECT_TRUE(ListenerClosed());

  // The provider checked the PKCE verifier against the challenge it was shown.
  auto calls = provider.TokenCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].form["grant_type"], "authorization_code");
  EXPECT_EQ(calls[0].form["redirect_uri"], q["redirect_uri"]);
  EXPECT_EQ(calls[0].form["code_verifier"].size(), 43u);
}

TEST_F(SignInTest, ClientAuthenticationBasicFirstThenFormFields) {
  struct Case {
    FakeProvider::ClientAuth wants;
    std::size_t calls;
  };
  for (Case c : {Case{FakeProvider::ClientAuth::Basic, 1}, Case{FakeProvider::ClientAuth::Form, 2}}) {
    SCOPED_TRACE(c.calls);
    FakeProvider p(clock);
    p.client_auth = c.wants;
    Config cfg = TestConfig();
    cfg.issuer = p.Issuer();
    Sys sys;
    sys.clock = &clock;
    sys.http = &NativeHttp();
    sys.crypto = &NativeCrypto();
    sys.credentials = &creds;
    Manager m(
        cfg, std::nullopt, [&p](const std::string& url) { p.Open(url); }, "", sys);
    auto user = m.Login();
    ASSERT_TRUE(user) << user.error().message;
    auto calls = p.TokenCalls();
    ASSERT_EQ(calls.size(), c.calls);
    EXPECT_TRUE(calls[0].authorization.starts_with("Basic "));
    EXPECT_FALSE(calls[0].form.contains("client_secret"));
    if (c.calls == 2) {
      EXPECT_EQ(calls[0].status, 400);
      EXPECT_EQ(calls[1].authorization, "");
      EXPECT_EQ(calls[1].form["client_id"], "veskari-test");
      EXPECT_EQ(calls[1].form["client_secret"], "s3cret");
      EXPECT_EQ(calls[1].form["code_verifier"], calls[0].form["code_verifier"]);
    }
  }
}

TEST_F(SignInTest, NotConfiguredOpensNothing) {
  Config c = TestConfig();
  c.client_id = "";
  Make(c);
  EXPECT_EQ(manager->Login().error().message, "sign-in is not configured");
  EXPECT_EQ(provider.Requests(), 0);
  EXPECT_TRUE(provider.Opened().empty());
}

TEST_F(SignInTest, CancelLoginEndsTheWaitAndClosesTheListener) {
  provider.browser = FakeProvider::Browser::Nothing;
  auto login = LoginAsync();
  WaitOpened(1);
  manager->CancelLogin();
  ASSERT_EQ(login.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(login.get().error().message, "sign-in cancelled");
  EXPECT_TRUE(ListenerClosed());
  EXPECT_FALSE(manager->Allowed());
  manager->CancelLogin();  // after the end: no effect
}

TEST_F(SignInTest, ANewerLoginCancelsTheWaitingOne) {
  provider.browser = FakeProvider::Browser::Nothing;
  auto first = LoginAsync();
  WaitOpened(1);
  auto second = LoginAsync();
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(first.get().error().message, "sign-in cancelled");
  WaitOpened(2);
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);  // still waiting
  manager->CancelLogin();
  EXPECT_EQ(second.get().error().message, "sign-in cancelled");
}

TEST_F(SignInTest, TheDeadlineEndsTheWait) {
  provider.browser = FakeProvider::Browser::Nothing;
  Make(std::nullopt, {.login = 300ms});
  auto user = manager->Login();
  EXPECT_EQ(user.error().message, "sign-in timed out");
  EXPECT_TRUE(ListenerClosed());
}

TEST_F(SignInTest, CallbacksWithAWrongOrMissingStateAreRefusedAndTheWaitGoesOn) {
  provider.browser = FakeProvider::Browser::WrongStateThenApprove;
  auto user = manager->Login();
  ASSERT_TRUE(user) << user.error().message;

  provider.browser = FakeProvider::Browser::NoState;
  Make(std::nullopt, {.login = 500ms});
  EXPECT_EQ(manager->Login().error().message, "sign-in timed out");
  EXPECT_EQ(provider.LastCallbackStatus(), 400);
  EXPECT_EQ(provider.LastCallbackBody(), "Unexpected request");
}

TEST_F(SignInTest, AccessDeniedWithoutDescription) {
  provider.browser = FakeProvider::Browser::Deny;
  EXPECT_EQ(manager->Login().error().message, "access_denied: ");
  EXPECT_NE(provider.LastCallbackBody().find("<h1>Sign-in failed</h1>"), std::string::npos);
  EXPECT_NE(provider.LastCallbackBody().find("<p>access_denied: </p>"), std::string::npos);
  EXPECT_TRUE(provider.TokenCalls().empty());
  EXPECT_FALSE(Stored());
}

TEST_F(SignInTest, TokenChecksRefuseTheSignIn) {
  struct Case {
    const char* name;
    std::function<void(FakeProvider&)> setup;
    const char* message_start;
  };
  const Case cases[] = {
      {"bad signature", [](FakeProvider& p) { p.sign_with_stranger = true; }, "invalid id_token: "},
      {"wrong audience",
       [](FakeProvider& p) {
         p.claim_overrides = {{"aud", "someone-else"}};
       },
       "invalid id_token: "},
      {"audience list without us",
       [](FakeProvider& p) {
         p.claim_overrides = {{"aud", {"a", "b"}}};
       },
       "invalid id_token: "},
      {"expired",
       [](FakeProvider& p) {
         p.claim_overrides = {{"exp", 1765799990}};
       },
       "invalid id_token: "},
      {"not yet valid",
       [](FakeProvider& p) {
         p.claim_overrides = {{"nbf", 1765800000 + 3600}};
       },
       "invalid id_token: "},
      {"another issuer",
       [](FakeProvider& p) {
         p.claim_overrides = {{"iss", "https://evil.example"}};
       },
       "invalid id_token: "},
      {"nonce mismatch", [](FakeProvider& p) { p.wrong_nonce = true; }, "nonce mismatch"},
      {"no id_token", [](FakeProvider& p) { p.omit_id_token = true; }, "provider returned no id_token"},
      {"email not verified",
       [](FakeProvider& p) {
         p.claim_overrides = {{"email_verified", false}};
       },
       "that account's email address isn't verified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    provider.claim_overrides = Json::object();
    provider.sign_with_stranger = provider.wrong_nonce = provider.omit_id_token = false;
    c.setup(provider);
    auto user = manager->Login();
    ASSERT_FALSE(user);
    EXPECT_TRUE(user.error().message.starts_with(c.message_start)) << user.error().message;
    EXPECT_FALSE(manager->Allowed());
    EXPECT_FALSE(Stored());
  }
  // The expiry test is exact: one second before "exp" passes.
  provider.claim_overrides = {{"exp", 1765800001}};
  EXPECT_TRUE(manager->Login());
}

TEST_F(SignInTest, NamesAndVerifiedAddresses) {
  struct Case {
    Json overrides;
    const char* name;
  };
  const Case cases[] = {
      {{{"email_verified", nullptr}}, "Ada Lovelace"},  // absent email_verified passes
      {{{"name", nullptr}, {"preferred_username", "ada"}}, "ada"},
      {{{"name", ""}, {"preferred_username", ""}}, "ada@example.org"},
      {{{"email_verified", false}, {"email", nullptr}, {"name", nullptr}}, ""},  // no address, nothing to verify
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overrides.dump());
    provider.claim_overrides = c.overrides;
    auto user = manager->Login();
    ASSERT_TRUE(user) << user.error().message;
    EXPECT_EQ(user->name, c.name);
    EXPECT_EQ(user->subject, "user-1");
  }
}

TEST_F(SignInTest, AStoreThatFailsStillSignsIn) {
  creds.write_fault = Error{"no store"};
  ASSERT_TRUE(manager->Login());
  EXPECT_TRUE(manager->Allowed());
}

TEST_F(SignInTest, UnreachableProvider) {
  Config c = TestConfig();
  c.issuer = "http://127.0.0.1:1";
  Make(c);
  auto user = manager->Login();
  ASSERT_FALSE(user);
  EXPECT_TRUE(user.error().message.starts_with("contacting http://127.0.0.1:1: ")) << user.error().message;
  EXPECT_TRUE(provider.Opened().empty());
}

TEST(AuthorizationURL, GoogleAndOtherProviders) {
  ClientSettings c{"id",
                   "",
                   "https://p.example/auth",
                   "",
                   "https://p.example/token",
                   "http://127.0.0.1:5/callback",
                   {"openid", "profile", "email"}};
  auto query = [](const std::string& url) {
    std::map<std::string, std::string> m;
    for (auto& [k, v] : ParseQuery(url.substr(url.find('?') + 1))) m[k] = v;
    return m;
  };
  auto g = query(AuthorizationURL(c, true, "st", "no", "ch"));
  EXPECT_EQ(g["access_type"], "offline");
  EXPECT_EQ(g["prompt"], "select_account consent");
  EXPECT_EQ(g["code_challenge"], "ch");
  EXPECT_EQ(g["nonce"], "no");
  EXPECT_EQ(g["state"], "st");
  auto o = query(AuthorizationURL(c, false, "st", "no", "ch"));
  EXPECT_FALSE(o.contains("access_type"));
  EXPECT_EQ(o["prompt"], "select_account");

  Config google;
  google.client_id = "id";
  google.issuer = "https://accounts.google.com//";
  google.scopes = {"extra", "openid"};
  Manager mg(google, std::nullopt, nullptr, "");
  Provider p{"", "https://a", "", "https://t", "https://k"};
  EXPECT_EQ(mg.OauthConfig(p, "").scopes, (std::vector<std::string>{"openid", "profile", "email", "extra", "openid"}));
  Config other = google;
  other.issuer = "https://login.example";
  Manager mo(other, std::nullopt, nullptr, "");
  EXPECT_EQ(mo.OauthConfig(p, "").scopes,
            (std::vector<std::string>{"openid", "profile", "email", "offline_access", "extra", "openid"}));
}

TEST(Callback, AnswersAndEscapes) {
  auto ok = HandleCallback("code=c1&state=s&code=c2", "s");
  EXPECT_EQ(ok.reply.status, 200);
  EXPECT_EQ(ok.reply.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(ok.result->value(), "c1");

  auto bad = HandleCallback("state=s&error=%3Cscript%3E&error_description=%22it%27s%22+%26+more", "s");
  EXPECT_EQ(bad.result->error().message, "<script>: \"it's\" & more");
  EXPECT_EQ(bad.reply.body.find("<script>"), std::string::npos);
  EXPECT_NE(bad.reply.body.find("&lt;script&gt;: &#34;it&#39;s&#34; &amp; more"), std::string::npos);

  EXPECT_EQ(HandleCallback("state=s", "s").result->error().message, "no authorization code returned");
  auto stranger = HandleCallback("code=c&state=t", "s");
  EXPECT_EQ(stranger.reply.status, 400);
  EXPECT_EQ(stranger.reply.body, "Unexpected request");
  EXPECT_FALSE(stranger.result);
  EXPECT_FALSE(HandleCallback("code=c", "s").result);
}

TEST(Endpoints, HttpsExceptOnLoopback) {
  for (const char* ok : {"https://accounts.google.com", "http://127.0.0.1:8080/x", "http://localhost/x",
                         "http://[::1]:9/", "HTTPS://id.example/"})
    EXPECT_TRUE(CheckEndpoint(ok)) << ok;
  for (const char* bad : {"http://id.example", "http://127.0.0.1.evil.example/", "ftp://127.0.0.1/", "id.example",
                          "http://localhost.evil.example/", "file:///etc/passwd"})
    EXPECT_FALSE(CheckEndpoint(bad)) << bad;
}

// ---- silent sign-in and sign-out

TEST_F(SignInTest, RestoreFromTheLegacyEntryMovesIt) {
  creds.entries[{kLegacyTokenService, kTokenAccount}] = "old-token";
  provider.AcceptRefresh("old-token");
  auto s = manager->Restore();
  ASSERT_TRUE(s.user);
  EXPECT_EQ(s.user->name, "Ada Lovelace");
  EXPECT_TRUE(s.error.empty());
  EXPECT_EQ(Stored().value_or(""), "old-token");
  EXPECT_FALSE(Legacy());
  auto calls = provider.TokenCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].form["grant_type"], "refresh_token");
  EXPECT_EQ(calls[0].form["refresh_token"], "old-token");
}

TEST_F(SignInTest, RestoreKeepsARotatedToken) {
  creds.entries[{kTokenService, kTokenAccount}] = "t1";
  provider.AcceptRefresh("t1");
  provider.rotate_refresh_to = "t2";
  EXPECT_TRUE(manager->Restore().user);
  EXPECT_EQ(Stored().value_or(""), "t2");
}

TEST_F(SignInTest, RestoreOutcomes) {
  struct Case {
    const char* name;
    std::function<void(SignInTest&)> setup;
    bool user;
    const char* error;
    std::optional<std::string> token_after;
  };
  const Case cases[] = {
      {"no stored token", [](SignInTest&) {}, false, "", std::nullopt},
      {"invalid_grant deletes the token",
       [](SignInTest& t) {
         t.creds.entries[{kTokenService, kTokenAccount}] = "t1";
       },
       false, "", std::nullopt},
      {"invalid_client deletes the token",
       [](SignInTest& t) {
         t.creds.entries[{kTokenService, kTokenAccount}] = "t1";
         t.provider.refresh_error = "invalid_client";
       },
       false, "", std::nullopt},
      {"another refusal keeps it",
       [](SignInTest& t) {
         t.creds.entries[{kTokenService, kTokenAccount}] = "t1";
         t.provider.refresh_error = "server_error";
       },
       false, kConnectionMessage, "t1"},
      {"a refresh without id_token keeps the rotated token",
       [](SignInTest& t) {
         t.creds.entries[{kTokenService, kTokenAccount}] = "t1";
         t.provider.AcceptRefresh("t1");
         t.provider.rotate_refresh_to = "t2";
         t.provider.omit_id_token = true;
       },
       false, kConnectionMessage, "t2"},
      {"a provider that wants form fields and fails for a moment",
       [](SignInTest& t) {
         t.creds.entries[{kTokenService, kTokenAccount}] = "t1";
         t.provider.client_auth = FakeProvider::ClientAuth::Form;
         t.provider.refresh_error = "temporarily_unavailable";
       },
       false, kConnectionMessage, "t1"},
      {"an unverified address",
       [](SignInTest& t) {
         t.creds.entries[{kTokenService, kTokenAccount}] = "t1";
         t.provider.AcceptRefresh("t1");
         t.provider.claim_overrides = {{"email_verified", false}};
       },
       false, kConnectionMessage, "t1"},
      {"a store that cannot be read",
       [](SignInTest& t) {
         t.creds.read_fault = Error{"Access is denied.", kErrAccessDenied};
       },
       false, kConnectionMessage, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    creds.entries.clear();
    creds.read_fault.reset();
    provider.refresh_error.clear();
    provider.rotate_refresh_to.clear();
    provider.omit_id_token = false;
    provider.claim_overrides = Json::object();
    provider.client_auth = FakeProvider::ClientAuth::Basic;
    Make();
    c.setup(*this);
    auto s = manager->Restore();
    EXPECT_EQ(s.user.has_value(), c.user);
    EXPECT_EQ(s.error, c.error);
    creds.read_fault.reset();
    EXPECT_EQ(Stored(), c.token_after);
  }
}

TEST_F(SignInTest, RestoreWithoutNetworkKeepsTheToken) {
  Config c = TestConfig();
  c.issuer = "http://127.0.0.1:1";
  Make(c);
  creds.entries[{kTokenService, kTokenAccount}] = "t1";
  auto s = manager->Restore();
  EXPECT_FALSE(s.user);
  EXPECT_EQ(s.error, kConnectionMessage);
  EXPECT_EQ(Stored().value_or(""), "t1");
  // A later success clears the message.
  Make();
  provider.AcceptRefresh("t1");
  EXPECT_TRUE(manager->Restore().error.empty());
}

TEST_F(SignInTest, RestoreHonoursItsDeadline) {
  // A provider that accepts the connection and never answers.
  test::HttpServer silent([](const test::ServerRequest&) {
    std::this_thread::sleep_for(2s);
    return test::ServerResponse{};
  });
  Config c = TestConfig();
  c.issuer = silent.Origin();
  Make(c, {.restore = 300ms});
  creds.entries[{kTokenService, kTokenAccount}] = "t1";
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(manager->Restore().error, kConnectionMessage);
  // Wine's WinHTTP gives up only once the server answers.
  if (!test_support::UnderWine()) {
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  }
}

TEST_F(SignInTest, NotConfiguredRestoreAsksNobody) {
  Config c = TestConfig();
  c.client_id = "";
  Make(c);
  creds.entries[{kTokenService, kTokenAccount}] = "t1";
  auto s = manager->Restore();
  EXPECT_FALSE(s.configured);
  EXPECT_EQ(provider.Requests(), 0);
}

TEST_F(SignInTest, LogoutDeletesBothEntriesAndKeepsTheRestoreMessage) {
  creds.entries[{kTokenService, kTokenAccount}] = "t1";
  provider.refresh_error = "server_error";
  EXPECT_EQ(manager->Restore().error, kConnectionMessage);
  provider.refresh_error.clear();
  ASSERT_TRUE(manager->Login());
  creds.entries[{kLegacyTokenService, kTokenAccount}] = "old";
  EXPECT_EQ(manager->GetStatus().error, kConnectionMessage);  // a sign-in does not clear it
  manager->Logout();
  EXPECT_FALSE(Stored());
  EXPECT_FALSE(Legacy());
  EXPECT_FALSE(manager->GetStatus().user);
  EXPECT_EQ(manager->GetStatus().error, kConnectionMessage);
  manager->Logout();  // nothing stored: silent
  EXPECT_TRUE(manager->Restore().error.empty());
}

}  // namespace
}  // namespace vk::auth
