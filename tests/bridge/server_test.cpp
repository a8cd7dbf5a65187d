#include "bridge/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "base/text.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_crypto.h"
#include "fakes/fake_env.h"
#include "platform/native.h"
#include "support/http_client.h"
#include "support/tempdir.h"

namespace vk::bridge {
namespace {

using test::EventStream;
using test::Headers;
using test::HttpRequest;
using test::HttpResponse;

// Operations for exercising the bridge itself.
struct Ops {
  std::atomic<int> calls{0};
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  int gathered = 0;

  Result<JsonAnswer> operator()(const std::string& op, const Json& args) {
    ++calls;
    if (op == "Echo") return args;
    if (op == "Written") return JsonText{R"({"as":"written","bytes":"\udcff"})"};
    if (op == "Nothing") return Json(nullptr);
    if (op == "Fail") return Fail("that <went> \"wrong\"");
    if (op == "Misused") return UsageError("Misused takes 0 arguments, got 1");
    if (op == "Throw") throw std::runtime_error("broken");
    if (op == "Bytes") return Json{{"name", "a\xff\xfe.bin"}, {"path", "/t/a\xff\xfe.bin"}};
    if (op == "Block") {
      std::unique_lock lock(mu);
      cv.wait(lock, [this] { return released; });
      return Json("unblocked");
    }
    if (op == "Gather") {
      // Answers only once all `args[0]` calls are running at the same time.
      std::unique_lock lock(mu);
      ++gathered;
      cv.notify_all();
      int want = args[0].get<int>();
      if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return gathered >= want; }))
        return Fail("not all calls ran at once");
      return args;
    }
    return Fail("unknown operation " + op);
  }
  void Release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
};

struct ServerTest : ::testing::Test {
  Ops ops;
  std::unique_ptr<Server> server;
  std::string cookie;  // "name=value"

  void SetUp() override {
    auto s = Server::Start(NativeCrypto(), [this](const std::string& op, const Json& args) { return ops(op, args); });
    ASSERT_TRUE(s) << s.error().message;
    server = std::move(*s);
    cookie = LaunchCookie();
    ASSERT_FALSE(cookie.empty());
  }
  void TearDown() override {
    ops.Release();
    if (server) server->Stop();
  }

  std::uint16_t Port() const { return server->Port(); }
  std::string LaunchTarget() const { return server->LaunchUrl().substr(server->Origin().size()); }

  std::string LaunchCookie() {
    HttpResponse r = HttpRequest(Port(), "GET", LaunchTarget());
    std::string set = r.headers["set-cookie"];
    return set.substr(0, set.find(';'));
  }

  Headers Page() const { return {{"Cookie", cookie}, {"Origin", server->Origin()}}; }

  HttpResponse Post(const std::string& op, const std::string& body, Headers headers = {}) {
    if (headers.empty()) headers = Page();
    headers.push_back({"Content-Type", "application/json"});
    return HttpRequest(Port(), "POST", "/api/" + op, headers, body);
  }
};

TEST_F(ServerTest, LaunchURLHandsOverAnHttpOnlyStrictCookie) {
  std::string url = server->LaunchUrl();
  EXPECT_TRUE(url.starts_with(Strf("http://127.0.0.1:%u/launch?token=", static_cast<unsigned>(Port())))) << url;
  std::string token = url.substr(url.find("token=") + 6);
  EXPECT_EQ(token.size(), 64u);  // 256 bits in hex
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  HttpResponse r = HttpRequest(Port(), "GET", LaunchTarget());
  // The set-up has used the token already: it opens the page once only.
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.headers.count("set-cookie"), 0u);

  for (std::string bad : {std::string("/launch"), std::string("/launch?token="),
                          "/launch?token=" + std::string(64, '0'), "/launch?token=" + token.substr(1)}) {
    HttpResponse refused = HttpRequest(Port(), "GET", bad);
    EXPECT_EQ(refused.status, 403) << bad;
    EXPECT_EQ(refused.headers.count("set-cookie"), 0u) << bad;
  }
  Headers rebound = {{"Host", Strf("attacker.example:%u", static_cast<unsigned>(Port()))}};
  EXPECT_EQ(HttpRequest(Port(), "GET", LaunchTarget(), rebound).status, 403);
}

TEST(Server, TheLaunchTokenOpensThePageOnceWithACookieOfItsOwn) {
  auto s = Server::Start(NativeCrypto(), [](const std::string&, const Json&) -> Result<Json> { return Json(1); });
  ASSERT_TRUE(s);
  Server& server = **s;
  const std::string target = server.LaunchUrl().substr(server.Origin().size());
  const std::string token = target.substr(target.find("token=") + 6);

  HttpResponse first = HttpRequest(server.Port(), "GET", target);
  EXPECT_EQ(first.status, 303);
  EXPECT_EQ(first.headers["location"], "/");
  const std::string set = first.headers["set-cookie"];
  const std::string prefix = Strf("veskari-%u=", static_cast<unsigned>(server.Port()));
  ASSERT_TRUE(set.starts_with(prefix)) << set;
  EXPECT_TRUE(set.ends_with("; Path=/; HttpOnly; SameSite=Strict")) << set;
  const std::string session = set.substr(prefix.size(), set.find(';') - prefix.size());
  EXPECT_EQ(session.size(), 64u);
  EXPECT_NE(session, token);

  HttpResponse again = HttpRequest(server.Port(), "GET", target);
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.headers.count("set-cookie"), 0u);

  // The cookie opens the API; the token in its place does not.
  auto echo = [&](const std::string& value) {
    return HttpRequest(server.Port(), "POST", "/api/Any", {{"Cookie", prefix + value}}, "[]").status;
  };
  EXPECT_EQ(echo(session), 200);
  EXPECT_EQ(echo(token), 403);
}

TEST_F(ServerTest, TwoServersHaveDifferentTokens) {
  auto other = Server::Start(NativeCrypto(), [](const std::string&, const Json&) -> Result<Json> { return Json(1); });
  ASSERT_TRUE(other);
  std::string mine = server->LaunchUrl(), theirs = (*other)->LaunchUrl();
  EXPECT_NE(mine.substr(mine.find("token=")), theirs.substr(theirs.find("token=")));
}

TEST_F(ServerTest, RefusesEveryRequestThatIsNotFromItsPage) {
  const std::string p = std::to_string(Port());
  const std::string token = cookie.substr(cookie.find('=') + 1);
  const std::string name = cookie.substr(0, cookie.find('='));
  std::string wrong = token;
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    Headers headers;
  };
  const Case cases[] = {
      {"no cookie", {{"Origin", server->Origin()}}},
      {"wrong cookie", {{"Cookie", name + "=" + wrong}}},
      {"cookie cut short", {{"Cookie", name + "=" + token.substr(0, 63)}}},
      {"token under another name", {{"Cookie", "session=" + token}}},
      {"localhost", {{"Cookie", cookie}, {"Host", "localhost:" + p}}},
      {"rebinding name", {{"Cookie", cookie}, {"Host", "attacker.example:" + p}}},
      {"no port in Host", {{"Cookie", cookie}, {"Host", "127.0.0.1"}}},
      {"another port", {{"Cookie", cookie}, {"Host", "127.0.0.1:" + std::to_string(Port() + 1)}}},
      {"foreign origin", {{"Cookie", cookie}, {"Origin", "http://attacker.example"}}},
      {"localhost origin", {{"Cookie", cookie}, {"Origin", "http://localhost:" + p}}},
      {"opaque origin", {{"Cookie", cookie}, {"Origin", "null"}}},
      {"two Hosts", {{"Cookie", cookie}, {"Host", "127.0.0.1:" + p}, {"Host", "attacker.example"}}},
      {"two Hosts, both right", {{"Cookie", cookie}, {"Host", "127.0.0.1:" + p}, {"Host", "127.0.0.1:" + p}}},
      {"two Origins", {{"Cookie", cookie}, {"Origin", server->Origin()}, {"Origin", "http://attacker.example"}}},
  };
  for (const auto& c : cases) {
    HttpResponse r = Post("Echo", "[1]", c.headers);
    EXPECT_EQ(r.status, 403) << c.what;
    EXPECT_EQ(r.body, R"({"error":"forbidden"})") << c.what;
    EventStream events(Port(), c.headers);
    std::string got = events.ReadUntil("\r\n\r\n");
    EXPECT_TRUE(got.starts_with("HTTP/1.1 403")) << c.what << ": " << got;
  }
  EXPECT_EQ(ops.calls, 0);

  // The page itself passes, with or without an Origin, among other cookies.
  EXPECT_EQ(Post("Echo", "[1]").status, 200);
  EXPECT_EQ(Post("Echo", "[1]", {{"Cookie", "theme=dark; " + cookie + "; x=y"}}).status, 200);
  EXPECT_EQ(ops.calls, 2);
}

TEST_F(ServerTest, CallsAnswerTheirResultOrTheirMessage) {
  HttpResponse r = Post("Echo", R"(["a", 2, true, ["x"]])");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(r.body, R"(["a",2,true,["x"]])");

  r = Post("Nothing", "[]");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "null");

  // Text the operation wrote itself goes out as it is.
  r = Post("Written", "[]");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(r.body, R"({"as":"written","bytes":"\udcff"})");

  r = Post("Fail", "[]");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(Json::parse(r.body)["error"], "that <went> \"wrong\"");

  r = Post("Misused", "[1]");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(Json::parse(r.body)["error"], "Misused takes 0 arguments, got 1");

  // What an operation throws ends that call only.
  r = Post("Throw", "[]");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(Json::parse(r.body)["error"], "Throw failed: broken");
  EXPECT_EQ(Post("Echo", "[1]").body, "[1]");

  EXPECT_EQ(HttpRequest(Port(), "GET", "/api/Echo", Page()).status, 405);
  EXPECT_EQ(HttpRequest(Port(), "POST", "/api/events", Page()).status, 405);
}

TEST_F(ServerTest, MalformedBodiesAreAnsweredAndTheServerKeepsServing) {
  for (std::string body : {"", "not json", "[1,", "\xff\xfe"}) {
    HttpResponse r = Post("Echo", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(Json::parse(r.body)["error"], "Echo: the request body must be a JSON list of arguments") << body;
  }
  HttpResponse big = Post("Echo", "[\"" + std::string(2 << 20, 'x') + "\"]");
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(ops.calls, 0);
  EXPECT_EQ(Post("Echo", "[\"still here\"]").body, R"(["still here"])");
}

// A name that is not UTF-8 goes out escaped so that it comes back as the same bytes.
TEST_F(ServerTest, NamesThatAreNotUtf8ComeAndGoIntact) {
  HttpResponse r = Post("Bytes", "[]");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"name":"a\udcff\udcfe.bin","path":"/t/a\udcff\udcfe.bin"})");
  r = Post("Echo", R"(["/t/a\udcff\udcfe.bin"])");
  EXPECT_EQ(r.body, R"(["/t/a\udcff\udcfe.bin"])");

  EventStream events(Port(), Page());
  events.ReadUntil("retry: 2000\n\n");
  server->Emit("move:progress", Json{{"step", "copy \xff"}});
  EXPECT_NE(events.ReadUntil(R"(\udcff)").find(R"(data: {"step":"copy \udcff"})"), std::string::npos);
}

TEST_F(ServerTest, CallsBeyondTheLimitAreRefusedUntilOthersEnd) {
  constexpr int kLimit = 128;
  std::vector<std::future<HttpResponse>> blocked;
  for (int i = 0; i < kLimit; ++i)
    blocked.push_back(std::async(std::launch::async, [this] { return Post("Block", "[]"); }));
  for (int i = 0; i < 2000 && ops.calls < kLimit; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ops.calls, kLimit);
  HttpResponse refused = Post("Echo", "[1]");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(Json::parse(refused.body)["error"], "too many calls at once");
  EXPECT_EQ(ops.calls, kLimit);
  ops.Release();
  for (auto& b : blocked) EXPECT_EQ(b.get().status, 200);
  EXPECT_EQ(Post("Echo", "[1]").status, 200);
}

TEST_F(ServerTest, ABlockedCallDoesNotDelayAnother) {
  auto blocked = std::async(std::launch::async, [this] { return Post("Block", "[]"); });
  while (ops.calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  HttpResponse quick = Post("Echo", "[\"quick\"]");
  EXPECT_EQ(quick.body, R"(["quick"])");
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ops.Release();
  EXPECT_EQ(blocked.get().body, R"("unblocked")");
}

TEST_F(ServerTest, AHundredCallsRunAtOnceAndAreAllAnswered) {
  constexpr int kN = 100;
  std::vector<std::future<HttpResponse>> answers;
  for (int i = 0; i < kN; ++i)
    answers.push_back(std::async(std::launch::async, [this, kN] { return Post("Gather", Strf("[%d]", kN)); }));
  int ok = 0;
  for (auto& a : answers) {
    HttpResponse r = a.get();
    EXPECT_EQ(r.status, 200) << r.body << r.error;
    ok += r.body == Strf("[%d]", kN);
  }
  EXPECT_EQ(ok, kN);
}

TEST_F(ServerTest, EventsReachEveryOpenPage) {
  EventStream first(Port(), Page());
  EventStream second(Port(), {{"Cookie", cookie}});
  std::string head = first.ReadUntil("retry: 2000\n\n");
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
  second.ReadUntil("retry: 2000\n\n");
  EXPECT_EQ(server->Pages(), 2);

  server->Emit("move:progress", Json{{"percent", 50}, {"step", "copy <x>"}});
  const std::string event = "event: move:progress\ndata: {\"percent\":50,\"step\":\"copy <x>\"}\n\n";
  EXPECT_NE(first.ReadUntil(event).find(event), std::string::npos);
  EXPECT_NE(second.ReadUntil(event).find(event), std::string::npos);

  // A page that goes away stops counting at once.
  second.Close();
  for (int i = 0; i < 200 && server->Pages() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server->Pages(), 1);
  server->Emit("drivers:progress", Json{{"done", 1}});
  EXPECT_NE(first.ReadUntil("data: {\"done\":1}\n\n").find("event: drivers:progress\n"), std::string::npos);
}

TEST_F(ServerTest, ServesTheEmbeddedPageWithTypesAndAStrictPolicy) {
  HttpResponse index = HttpRequest(Port(), "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(index.body.find("<title>Veskari</title>"), std::string::npos);
  const std::string csp = index.headers["content-security-policy"];
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos) << csp;
  EXPECT_EQ(csp.find("unsafe"), std::string::npos) << csp;
  EXPECT_EQ(index.headers["x-content-type-options"], "nosniff");

  int fonts = 0;
  for (const auto& a : EmbeddedAssets()) {
    HttpResponse r = HttpRequest(Port(), "GET", std::string(a.path));
    EXPECT_EQ(r.status, 200) << a.path;
    EXPECT_EQ(r.body.size(), a.data.size()) << a.path;
    EXPECT_EQ(r.headers["content-type"], ContentType(a.path)) << a.path;
    fonts += a.path.ends_with(".woff2");
  }
  EXPECT_EQ(fonts, 5);
  EXPECT_EQ(ContentType("/assets/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ContentType("/assets/app.css"), "text/css; charset=utf-8");
  EXPECT_EQ(ContentType("/assets/fonts/x.woff2"), "font/woff2");
  EXPECT_EQ(HttpRequest(Port(), "GET", "/assets/nope.js").status, 404);

  // The page's files are this server's only: other names or two Hosts get nothing.
  const std::string p = std::to_string(Port());
  for (const Headers& h : {Headers{{"Host", "attacker.example:" + p}}, Headers{{"Host", "localhost:" + p}},
                           Headers{{"Host", "127.0.0.1:" + p}, {"Host", "127.0.0.1:" + p}},
                           Headers{{"Origin", "http://attacker.example"}}}) {
    HttpResponse r = HttpRequest(Port(), "GET", "/", h);
    EXPECT_EQ(r.status, 403) << h.front().second;
    EXPECT_EQ(r.body.find("<title>"), std::string::npos);
  }
}

TEST(Server, NoRandomnessNoServer) {
  fakes::FakeCrypto crypto;
  crypto.fault = Error{"random: unavailable"};
  auto s = Server::Start(crypto, [](const std::string&, const Json&) -> Result<Json> { return Json(nullptr); });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "random: unavailable");
}

// The real table behind the bridge: the page's calls get the table's messages.
TEST(ServerWithApp, CallsGoThroughTheTableAndTheGate) {
  vk::test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  env.SetConfigBase(dir.Path());
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "client";
  Sys sys;
  sys.env = &env;
  sys.clock = &clock;
  sys.files = &NativeFiles();
  auto app = NewApp(sys);
  auto s =
      Server::Start(NativeCrypto(), [&](const std::string& op, const Json& args) { return Dispatch(*app, op, args); });
  ASSERT_TRUE(s);
  Server& server = **s;
  HttpResponse launch = HttpRequest(server.Port(), "GET", server.LaunchUrl().substr(server.Origin().size()));
  std::string cookie = launch.headers["set-cookie"].substr(0, launch.headers["set-cookie"].find(';'));
  auto post = [&](const std::string& op, const std::string& body) {
    return HttpRequest(server.Port(), "POST", "/api/" + op, {{"Cookie", cookie}}, body);
  };
  struct Case {
    const char* op;
    const char* body;
    int status;
    const char* answer;
  };
  const Case cases[] = {
      {"GetPrefs", "[]", 200, R"({"welcomed":false,"reminderDays":14,"daysSinceTidy":-1,"appearance":"light"})"},
      {"GetPrefs", "{}", 400, R"({"error":"GetPrefs: the arguments must be a JSON list"})"},
      {"SetReminderDays", "[\"7\"]", 400, R"({"error":"SetReminderDays: argument 1 (days) must be a whole number"})"},
      {"KillProcess", "[4294967296, \"x.exe\"]", 400,
       R"({"error":"KillProcess: argument 1 (process identifier) must be a whole number that fits in 32 bits"})"},
      {"MarkWelcomed", "[1, 2]", 400, R"({"error":"MarkWelcomed takes 0 arguments, got 2"})"},
      {"Nope", "[]", 400, R"({"error":"unknown operation \"Nope\""})"},
      {"ListStartup", "[]", 500, R"({"error":"sign in required"})"},
      {"AnalyzeFolder", R"(["/tmp\u0000/etc"])", 400,
       R"({"error":"AnalyzeFolder: argument 1 (folder path) must not hold a NUL character"})"},
      {"SetReminderDays", "[7]", 200, "null"},
      {"GetPrefs", "[]", 200, R"({"welcomed":false,"reminderDays":7,"daysSinceTidy":-1,"appearance":"light"})"},
  };
  for (const auto& c : cases) {
    HttpResponse r = post(c.op, c.body);
    EXPECT_EQ(r.status, c.status) << c.op << c.body;
    EXPECT_EQ(r.body, c.answer) << c.op << c.body;
  }
}

}  // namespace
}  // namespace vk::bridge
