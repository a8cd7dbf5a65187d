#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "appdir/appdir.h"
#include "appinfo/appinfo.h"
#include "base/paths.h"
#include "fakes/fake_env.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/native.h"
#include "platform/sys.h"
#include "support/tempdir.h"
#include "support/wine.h"

namespace vk {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A manifest server on loopback that answers every request with one canned
// reply, or with the reply for the request's path, written raw so that any
// status line, header or body can be sent. With an empty reply it reads the
// request and never answers.
class ManifestServer {
 public:
  using Replies = std::function<std::string(const std::string& path)>;
  explicit ManifestServer(std::string reply) : ManifestServer([reply](const std::string&) { return reply; }) {}
  explicit ManifestServer(Replies replies)
      : replies_(std::move(replies)), acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    worker_ = std::thread([this] { Serve(); });
  }
  ~ManifestServer() {
    stopping_ = true;
    boost::system::error_code ignored;
    // Wake the accept with a connection of our own.
    tcp::socket poke(io_);
    poke.connect({asio::ip::address_v4::loopback(), Port()}, ignored);
    worker_.join();
  }
  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }
  std::string Site() const { return "http://127.0.0.1:" + std::to_string(Port()); }
  std::string LastRequest() const {
    std::lock_guard lock(mu_);
    return requests_.empty() ? std::string() : requests_.back();
  }
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

  static std::string Ok(const std::string& body, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
  static std::string Redirect(const std::string& status, const std::string& location) {
    return "HTTP/1.1 " + status + "\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }

 private:
  void Serve() {
    while (!stopping_) {
      tcp::socket s(io_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      if (ec || stopping_) return;
      std::string got;
      char buf[4096];
      while (got.find("\r\n\r\n") == std::string::npos) {
        std::size_t n = s.read_some(asio::buffer(buf), ec);
        if (ec) break;
        got.append(buf, n);
      }
      {
        std::lock_guard lock(mu_);
        requests_.push_back(got);
      }
      auto target = got.find(' ');
      std::string path =
          target == std::string::npos ? std::string() : got.substr(target + 1, got.find(' ', target + 1) - target - 1);
      std::string reply = replies_(path);
      if (reply.empty()) {
        // Hold the connection until the client gives up.
        while (!ec && !stopping_) s.read_some(asio::buffer(buf), ec);
        continue;
      }
      asio::write(s, asio::buffer(reply), ec);
      s.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  Replies replies_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread worker_;
};

// Answers every request with one response, and keeps what was asked.
struct CannedHttp final : Http {
  HttpResponse response;
  std::vector<HttpRequest> requests;
  Result<HttpResponse> Send(const HttpRequest& req) override {
    requests.push_back(req);
    return response;
  }
};

std::string Manifest(const std::string& version) {
  return R"({"version": ")" + version + R"(", "date": "2026-11-02"})";
}

TEST(AppInfoVersions, PartsReadNumbersUntilTheFirstThatIsNot) {
  struct Case {
    const char* text;
    std::vector<std::int64_t> parts;
  };
  const Case cases[] = {
      {"0.2.1", {0, 2, 1}},
      {"v0.2.10", {0, 2, 10}},
      {"V0.2", {}},  // only a lower-case v is dropped
      {"  v1.2 \n", {1, 2}},
      {"1.0-beta", {1}},
      {"dev", {}},
      {"", {}},
      {"1..2", {1}},
      {"+1.-2.3", {1, -2, 3}},
      {"1.+", {1}},
      {"1.9223372036854775808", {1}},  // out of range is not a number
      {"-9223372036854775808", {INT64_MIN}},
      {"1 .2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(appinfo::Parts(c.text), c.parts) << c.text;
}

// Whether the manifest's version is offered to a running version.
TEST(AppInfoVersions, AvailableTable) {
  struct Case {
    const char* current;
    const char* latest;
    bool available;
  };
  const Case cases[] = {
      {"0.2.1", "0.2.1", false},   {"0.2.1", "0.2.2", true},    {"0.2.1", "0.3", true},
      {"0.2.1", "v0.2.10", true},  {"0.2.1", "0.2", false},      // the missing third place counts as 0
      {"0.2.1", "0.2.1.1", true},                                // against a missing fourth place
      {"0.2.1", "0.2.1.0", false}, {"0.2.1", "1.0-beta", true},  // read as 1
      {"0.2.1", "0.1.9", false},   {"0.2.1", "V9.0", false},     // unreadable: no numbers
      {"0.2.1", "garbage", false}, {"dev", "99.0", false},       // a development build is never offered one
      {"dev", "0.0.1", false},     {"v0.2.1", "0.2.2", true},   {"0.10.0", "0.9.9", false},
  };
  for (const auto& c : cases) {
    CannedHttp http;
    http.response = {200, "application/json", Manifest(c.latest)};
    fakes::FakeEnv env;
    Sys sys;
    sys.env = &env;
    sys.http = &http;
    auto u = appinfo::CheckUpdate(sys, c.current);
    ASSERT_TRUE(u) << c.current << " " << c.latest << ": " << u.error().message;
    EXPECT_EQ(u->available, c.available) << c.current << " " << c.latest;
    EXPECT_EQ(u->latest, c.latest);
    EXPECT_EQ(u->current, c.current);
  }
}

TEST(AppInfoUpdate, AsksTheSiteWithAnEightSecondDeadline) {
  CannedHttp http;
  http.response = {200, "", Manifest("0.3")};
  fakes::FakeEnv env{{"VESKARI_SITE", "https://example.test/"}};
  Sys sys;
  sys.env = &env;
  sys.http = &http;
  auto before = std::chrono::steady_clock::now();
  auto u = appinfo::CheckUpdate(sys, "0.2.1");
  ASSERT_TRUE(u);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].method, "GET");
  EXPECT_EQ(http.requests[0].url, "https://example.test/downloads/version.json");
  EXPECT_GE(http.requests[0].deadline, before + std::chrono::seconds(8));
  EXPECT_LE(http.requests[0].deadline, std::chrono::steady_clock::now() + std::chrono::seconds(8));
  EXPECT_EQ(
      appinfo::ToJson(*u).dump(),
      R"({"current":"0.2.1","latest":"0.3","available":true,"date":"2026-11-02","url":"https://example.test/#download"})");
}

// Answers each address with its response (404 for any other), and keeps what was asked.
struct ScriptedHttp final : Http {
  std::map<std::string, HttpResponse> answers;
  std::vector<HttpRequest> requests;
  Result<HttpResponse> Send(const HttpRequest& req) override {
    requests.push_back(req);
    auto it = answers.find(req.url);
    return it == answers.end() ? HttpResponse{404} : it->second;
  }
};

TEST(AppInfoUpdate, FollowsRedirectsOnlyToSafeAddressesAndOnlyFive) {
  const std::string start = "https://example.test/downloads/version.json";
  const HttpResponse manifest{200, "application/json", Manifest("0.3")};
  auto hop = [](int status, const std::string& to) { return HttpResponse{status, "", "", to}; };
  // A chain of n redirects from the manifest's address, each to the next /hop<i>.
  auto chain = [&](int n) {
    std::map<std::string, HttpResponse> m;
    std::string from = start;
    for (int i = 1; i <= n; ++i) {
      m[from] = hop(i % 2 ? 301 : 302, "/hop" + std::to_string(i));
      from = "https://example.test/hop" + std::to_string(i);
    }
    m[from] = manifest;
    return m;
  };
  struct Case {
    const char* name;
    std::map<std::string, HttpResponse> answers;
    std::string error;  // empty: the manifest is read
    std::size_t requests;
  };
  const Case cases[] = {
      {"five redirects", chain(5), "", 6},
      {"a sixth", chain(6), appinfo::kTooManyRedirects, 6},
      {"each status that redirects",
       {{start, hop(303, "/a")},
        {"https://example.test/a", hop(307, "b")},
        {"https://example.test/b", hop(308, "https://cdn.test/m")},
        {"https://cdn.test/m", manifest}},
       "",
       4},
      {"to this machine over http", {{start, hop(302, "http://127.0.0.1:8123/m")}}, appinfo::kInsecureRedirect, 1},
      {"to http elsewhere",
       {{start, hop(301, "http://example.test/downloads/version.json")}},
       appinfo::kInsecureRedirect,
       1},
      {"to another scheme", {{start, hop(302, "file:///C:/Windows/win.ini")}}, appinfo::kInsecureRedirect, 1},
      {"protocol-relative keeps https", {{start, hop(302, "//cdn.test/m")}, {"https://cdn.test/m", manifest}}, "", 2},
      {"no Location", {{start, hop(301, "")}}, "the update server answered 301 Moved Permanently", 1},
      {"not a redirect", {{start, hop(304, "/a")}}, "the update server answered 304 Not Modified", 1},
  };
  // A site on this machine (a test's) may send the check on to another port of it.
  const std::string local = "http://127.0.0.1:8000/downloads/version.json";
  const Case local_cases[] = {
      {"from this machine to this machine",
       {{local, hop(307, "http://localhost:8001/m")}, {"http://localhost:8001/m", manifest}},
       "",
       2},
      {"from this machine to http elsewhere",
       {{local, hop(307, "http://example.test/m")}},
       appinfo::kInsecureRedirect,
       1},
  };
  auto check = [&](const Case& c, const std::string& site) {
    SCOPED_TRACE(c.name);
    ScriptedHttp http;
    http.answers = c.answers;
    fakes::FakeEnv env{{"VESKARI_SITE", site}};
    Sys sys;
    sys.env = &env;
    sys.http = &http;
    auto u = appinfo::CheckUpdate(sys, "0.2.1");
    ASSERT_EQ(http.requests.size(), c.requests);
    for (const auto& r : http.requests) EXPECT_EQ(r.deadline, http.requests[0].deadline) << "one deadline for all hops";
    if (!c.error.empty()) {
      ASSERT_FALSE(u);
      EXPECT_EQ(u.error().message, c.error);
      return;
    }
    ASSERT_TRUE(u) << u.error().message;
    EXPECT_EQ(u->latest, "0.3");
    EXPECT_EQ(u->url, site + "/#download");  // the site, not where the manifest ended up
  };
  for (const auto& c : cases) check(c, "https://example.test");
  for (const auto& c : local_cases) check(c, "http://127.0.0.1:8000");
}

TEST(AppInfoUpdate, SiteComesFromTheEnvironmentOnlyAsAWebAddress) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string site;
  };
  const std::string built = appinfo::Site(fakes::FakeEnv{});
  const Case cases[] = {
      {nullptr, built},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://example.test//", "https://example.test"},
      {"  HTTPS://Example.test  ", "HTTPS://Example.test"},
      {"C:\\Windows\\System32\\calc.exe", built},
      {"file:///etc/passwd", built},
      {"javascript:alert(1)", built},
      {"https://", built},
      {"", built},
  };
  EXPECT_TRUE(built.starts_with("https://")) << built;
  EXPECT_FALSE(built.ends_with("/"));
  for (const auto& c : cases) {
    fakes::FakeEnv env;
    if (c.value) env.vars["VESKARI_SITE"] = c.value;
    EXPECT_EQ(appinfo::Site(env), c.site) << (c.value ? c.value : "unset");
    EXPECT_EQ(appinfo::DownloadPage(env), c.site + "/#download");
  }
}

// The update check against a real server on loopback, through the system's HTTP client.
struct AppInfoManifestServer : ::testing::Test {
  fakes::FakeEnv env;
  Sys sys;
  AppInfoManifestServer() {
    sys.env = &env;
    sys.http = &NativeHttp();
  }
  Result<appinfo::Update> Check(const ManifestServer& server,
                                std::chrono::milliseconds deadline = appinfo::kUpdateDeadline) {
    env.vars["VESKARI_SITE"] = server.Site();
    return appinfo::CheckUpdate(sys, "0.2.1", deadline);
  }
};

TEST_F(AppInfoManifestServer, AnswersOfTheServer) {
  struct Case {
    const char* name;
    std::string reply;
    std::string error;  // empty: success
    std::string latest;
    bool available = false;
    std::string date;
  };
  const std::string padding(70000, ' ');
  const std::string long_version(70000, '9');
  const Case cases[] = {
      {"200", ManifestServer::Ok(Manifest("0.2.2")), "", "0.2.2", true, "2026-11-02"},
      {"503", ManifestServer::Ok("busy", "503 Service Unavailable"),
       "the update server answered 503 Service Unavailable"},
      {"404", ManifestServer::Ok("", "404 Not Found"), "the update server answered 404 Not Found"},
      {"no version", ManifestServer::Ok(R"({"date": "2026-11-02"})"), appinfo::kUnreadable},
      {"empty version", ManifestServer::Ok(R"({"version": "", "date": "x"})"), appinfo::kUnreadable},
      {"version not text", ManifestServer::Ok(R"({"version": 3})"), appinfo::kUnreadable},
      {"not json", ManifestServer::Ok("<html>moved</html>"), appinfo::kUnreadable},
      {"a list", ManifestServer::Ok(R"(["0.3"])"), appinfo::kUnreadable},
      {"v0.2.10", ManifestServer::Ok(Manifest("v0.2.10")), "", "v0.2.10", true, "2026-11-02"},
      {"1.0-beta", ManifestServer::Ok(Manifest("1.0-beta")), "", "1.0-beta", true, "2026-11-02"},
      {"keys in any case, others ignored",
       ManifestServer::Ok(R"({"Notes": [1, 2], "VERSION": "0.2.1", "Date": "soon"})"), "", "0.2.1", false, "soon"},
      {"no date", ManifestServer::Ok(R"({"version": "0.3"})"), "", "0.3", true, ""},
      // Only the first 65,536 bytes are read: a manifest that ends before
      // them is read whatever follows; one that runs past them is not.
      {"over 64 KiB after the manifest", ManifestServer::Ok(Manifest("0.4") + padding), "", "0.4", true, "2026-11-02"},
      {"over 64 KiB inside the manifest", ManifestServer::Ok(Manifest(long_version)), appinfo::kUnreadable},
      {"connection closed without an answer", "\r\n", appinfo::kUnreachable},
  };
  for (const auto& c : cases) {
    ManifestServer server(c.reply);
    auto u = Check(server);
    if (!c.error.empty()) {
      ASSERT_FALSE(u) << c.name;
      EXPECT_EQ(u.error().message, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(u) << c.name << ": " << u.error().message;
    EXPECT_EQ(u->latest, c.latest) << c.name;
    EXPECT_EQ(u->available, c.available) << c.name;
    EXPECT_EQ(u->date, c.date) << c.name;
    EXPECT_EQ(u->url, server.Site() + "/#download");
    EXPECT_TRUE(server.LastRequest().starts_with("GET /downloads/version.json HTTP/1.1\r\n")) << server.LastRequest();
  }
}

// Through the system's client, which follows nothing by itself: 301 to a
// rooted path, then 302 to a relative one, then the manifest.
TEST_F(AppInfoManifestServer, RedirectChainReachesTheManifest) {
  ManifestServer server([](const std::string& path) {
    if (path == "/downloads/version.json")
      return ManifestServer::Redirect("301 Moved Permanently", "/v2/downloads/version.json");
    if (path == "/v2/downloads/version.json") return ManifestServer::Redirect("302 Found", "../cdn/version.json");
    if (path == "/v2/cdn/version.json") return ManifestServer::Ok(Manifest("0.2.2"));
    return ManifestServer::Ok("", "404 Not Found");
  });
  auto u = Check(server);
  ASSERT_TRUE(u) << u.error().message;
  EXPECT_EQ(u->latest, "0.2.2");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[2].starts_with("GET /v2/cdn/version.json HTTP/1.1\r\n")) << requests[2];
}

TEST_F(AppInfoManifestServer, RedirectToPlainHttpElsewhereIsRefused) {
  ManifestServer server(ManifestServer::Redirect("302 Found", "http://updates.example.test/downloads/version.json"));
  auto u = Check(server);
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().message, appinfo::kInsecureRedirect);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(AppInfoManifestServer, ServerThatNeverAnswersMeetsTheDeadline) {
  if (test_support::UnderWine()) GTEST_SKIP() << "Wine's WinHTTP gives up only once the server answers";
  ManifestServer server("");
  auto started = std::chrono::steady_clock::now();
  auto u = Check(server, std::chrono::milliseconds(500));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().message, appinfo::kUnreachable);
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_LT(took, std::chrono::seconds(6));  // the check gave up by itself
}

TEST_F(AppInfoManifestServer, RefusedConnection) {
  std::uint16_t port;
  {
    asio::io_context io;
    tcp::acceptor closed(io, {asio::ip::address_v4::loopback(), 0});
    port = closed.local_endpoint().port();
  }
  env.vars["VESKARI_SITE"] = "http://127.0.0.1:" + std::to_string(port);
  auto u = appinfo::CheckUpdate(sys, "0.2.1");
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().message, appinfo::kUnreachable);
}

// How this copy is installed, from a fake process table and registry over a
// real folder.
struct AppInfoCurrent : ::testing::Test {
  test::TempDir tmp;
  fakes::FakeEnv env;
  fakes::FakeProcesses processes;
  fakes::FakeRegistry registry;
  Sys sys;
  std::string dir;

  AppInfoCurrent() {
    env.SetConfigBase(tmp.At("config"));
    tmp.Write("Program Files/Veskari/veskari.exe", "");
    dir = tmp.At("Program Files/Veskari");
    RunFrom(path::Join({dir, "veskari.exe"}));
    sys.env = &env;
    sys.files = &NativeFiles();
    sys.processes = &processes;
    sys.registry = &registry;
  }
  void RunFrom(const std::string& exe) { processes.Put(processes.self_pid, {"veskari.exe", exe}); }
  void Register(const std::string& location) {
    registry.SetText(reg::Root::LocalMachine, appinfo::kUninstallKey, "InstallLocation", location);
  }
};

TEST_F(AppInfoCurrent, RegisteredFolderIsRecognised) {
  tmp.Write("Program Files/Veskari/uninstall.exe", "");
  const std::string sep(1, path::kSeparator);
  struct Case {
    std::string name;
    std::string registered;
    bool installed;
  };
  std::string upper = dir;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const Case cases[] = {
      {"the same folder", dir, true},
      {"a trailing separator", dir + sep, true},
      {"other letter case", upper, true},
      {"doubled separators and dots", path::Dir(dir) + sep + sep + "." + sep + "Veskari" + sep + "x" + sep + "..",
       true},
      {"another folder", path::Join({tmp.Path(), "Other", "Veskari"}), false},
      {"its parent", path::Dir(dir), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    Register(c.registered);
    auto i = appinfo::Current(sys);
    ASSERT_TRUE(i) << c.name << ": " << i.error().message;
    EXPECT_EQ(i->installed, c.installed) << c.name;
    EXPECT_EQ(i->has_uninstall, c.installed) << c.name;
    EXPECT_EQ(i->dir, dir);
    EXPECT_EQ(i->exe, path::Join({dir, "veskari.exe"}));
    EXPECT_EQ(i->settings_dir, appdir::Dir(sys));
  }
  // The key is opened for reading values only.
  for (const auto& o : registry.Opens()) EXPECT_TRUE(o.ends_with("|1")) << o;
}

TEST_F(AppInfoCurrent, NotInstalledWithoutAUsableKey) {
  tmp.Write("Program Files/Veskari/uninstall.exe", "");
  // No key at all.
  auto i = appinfo::Current(sys);
  ASSERT_TRUE(i);
  EXPECT_FALSE(i->installed);
  EXPECT_FALSE(i->has_uninstall);
  // The value is not text.
  registry.SetDword(reg::Root::LocalMachine, appinfo::kUninstallKey, "InstallLocation", 1);
  EXPECT_FALSE(appinfo::Current(sys)->installed);
  // The key cannot be read.
  Register(dir);
  EXPECT_TRUE(appinfo::Current(sys)->installed);
  registry.Deny(reg::Root::LocalMachine, appinfo::kUninstallKey);
  EXPECT_FALSE(appinfo::Current(sys)->installed);
}

TEST_F(AppInfoCurrent, InstalledWithoutUninstaller) {
  Register(dir);
  auto i = appinfo::Current(sys);
  ASSERT_TRUE(i);
  EXPECT_TRUE(i->installed);
  EXPECT_FALSE(i->has_uninstall);
  auto text = [](const std::string& s) { return nlohmann::json(s).dump(); };
  EXPECT_EQ(appinfo::ToJson(*i).dump(), R"({"installed":true,"dir":)" + text(i->dir) + R"(,"exe":)" + text(i->exe) +
                                            R"(,"hasUninstall":false,"settingsDir":)" + text(i->settings_dir) + "}");
}

#ifndef _WIN32
TEST_F(AppInfoCurrent, LinksInTheExecutablePathAreResolved) {
  std::filesystem::create_directory_symlink(dir, tmp.At("shortcut"));
  RunFrom(path::Join({tmp.At("shortcut"), "veskari.exe"}));
  Register(dir);
  auto i = appinfo::Current(sys);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->exe, path::Join({dir, "veskari.exe"}));
  EXPECT_TRUE(i->installed);
}
#endif

TEST_F(AppInfoCurrent, UnreadableExecutablePathIsTheError) {
  processes.Put(processes.self_pid, {"veskari.exe", ""});
  auto i = appinfo::Current(sys);
  EXPECT_FALSE(i);
}

}  // namespace
}  // namespace vk
