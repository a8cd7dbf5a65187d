#include "platform/http.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/native.h"
#include "support/http_server.h"
#include "support/wine.h"

namespace vk {
namespace {

using namespace std::chrono_literals;

// Wine's WinHTTP ends a timed-out or cancelled exchange only once the server
// answers; the outcome is right, the time is not Windows's.
bool ExchangeEndsLate() { return test_support::UnderWine(); }
using test::HttpServer;
using test::ServerRequest;
using test::ServerResponse;

HttpRequest Request(std::string url, std::chrono::milliseconds limit = 5s) {
  HttpRequest r;
  r.url = std::move(url);
  r.deadline = std::chrono::steady_clock::now() + limit;
  return r;
}

TEST(Http, SendsAndReceives) {
  ServerRequest seen;
  HttpServer server([&seen](const ServerRequest& r) {
    seen = r;
    if (r.target == "/moved") return ServerResponse{302, "text/plain", "elsewhere"};
    return ServerResponse{r.method == "POST" ? 201 : 404, "application/json; charset=utf-8",
                          "{\"got\":\"" + r.body + "\"}"};
  });
  auto post = Request(server.Origin() + "/token?x=1");
  post.method = "POST";
  post.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "Basic abc"}};
  post.body = "a=1&b=2";
  auto res = NativeHttp().Send(post);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->content_type, "application/json; charset=utf-8");
  EXPECT_EQ(res->body, "{\"got\":\"a=1&b=2\"}");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/token?x=1");
  EXPECT_EQ(seen.headers["authorization"], "Basic abc");

  // Any status is an answer; redirects are not followed.
  res = NativeHttp().Send(Request(server.Origin() + "/missing"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(seen.method, "GET");
  res = NativeHttp().Send(Request(server.Origin() + "/moved"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
}

TEST(Http, DeadlineAndCancellation) {
  HttpServer slow([](const ServerRequest&) {
    std::this_thread::sleep_for(1500ms);
    return ServerResponse{};
  });
  auto started = std::chrono::steady_clock::now();
  auto res = NativeHttp().Send(Request(slow.Origin() + "/", 300ms));
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().code, kErrTimeout) << res.error().message;
  if (!ExchangeEndsLate()) {
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1200ms);
  }

  std::stop_source stop;
  auto r = Request(slow.Origin() + "/", 10s);
  r.stop = stop.get_token();
  std::jthread canceller([&stop] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  started = std::chrono::steady_clock::now();
  res = NativeHttp().Send(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().code, kErrCancelled) << res.error().message;
  if (!ExchangeEndsLate()) {
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
  }
}

TEST(Http, NothingListening) {
  auto res = NativeHttp().Send(Request("http://127.0.0.1:1/"));
  ASSERT_FALSE(res);
  EXPECT_FALSE(res.error().message.empty());
}

}  // namespace
}  // namespace vk
