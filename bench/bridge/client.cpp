// Drives GetPrefs calls at the bridge from many clients at once and reports
// calls per second and the latency of a call, for each pass in turn. The
// launch URL is opened once: its token buys one session, and only one.
//   bridge_client <launch-url> [calls:clients ...]   (default 10000:32)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using clock_type = std::chrono::steady_clock;

// One pass: `calls` calls shared by `clients` connections; the number that failed.
int Pass(const tcp::endpoint& at, const std::string& host, const std::string& cookie, int calls, int clients) {
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  std::vector<std::vector<double>> lat(clients);
  auto started = clock_type::now();
  {
    std::vector<std::jthread> workers;
    for (int c = 0; c < clients; ++c) {
      workers.emplace_back([&, c] {
        net::io_context own;
        tcp::socket s(own);
        beast::error_code ec;
        s.connect(at, ec);
        beast::flat_buffer buf;
        while (next++ < calls) {
          http::request<http::string_body> req{http::verb::post, "/api/GetPrefs", 11};
          req.set(http::field::host, host);
          req.set(http::field::cookie, cookie);
          req.set(http::field::content_type, "application/json");
          req.body() = "[]";
          req.prepare_payload();
          auto t0 = clock_type::now();
          http::write(s, req, ec);
          http::response<http::string_body> res;
          if (!ec) http::read(s, buf, res, ec);
          auto t1 = clock_type::now();
          if (ec || res.result_int() != 200 || res.body().find("reminderDays") == std::string::npos) {
            ++failed;
            if (ec) {
              s = tcp::socket(own);
              s.connect(at, ec);
            }
            continue;
          }
          lat[c].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
      });
    }
  }
  double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) {
    return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))];
  };
  std::printf("%d GetPrefs calls from %d clients: %zu answered, %d failed\n", calls, clients, all.size(),
              failed.load());
  std::printf("  %.0f calls/s, median %.3f ms, p99 %.3f ms\n", static_cast<double>(all.size()) / seconds, pct(0.5),
              pct(0.99));
  std::printf("goal: bridge: failed calls, %d clients | %d | <= 0 | %s\n", clients, failed.load(),
              failed.load() == 0 ? "holds" : "does not hold");
  return failed.load();
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bridge_client <launch-url> [calls:clients ...]\n");
    return 2;
  }
  std::string url = argv[1];
  std::vector<std::pair<int, int>> passes;
  for (int i = 2; i < argc; ++i) {
    std::string pass = argv[i];
    auto colon = pass.find(':');
    passes.emplace_back(std::stoi(pass.substr(0, colon)),
                        colon == std::string::npos ? 1 : std::stoi(pass.substr(colon + 1)));
  }
  if (passes.empty()) passes.emplace_back(10000, 32);
  // http://127.0.0.1:PORT/launch?token=...
  auto host_end = url.find('/', 7);
  std::string host = url.substr(7, host_end - 7);
  unsigned short port = static_cast<unsigned short>(std::stoi(host.substr(host.find(':') + 1)));
  std::string target = url.substr(host_end);
  tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), port);

  net::io_context ioc;
  std::string cookie;
  {
    tcp::socket s(ioc);
    s.connect(at);
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, host);
    http::write(s, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    std::string set(res[http::field::set_cookie]);
    cookie = set.substr(0, set.find(';'));
  }
  if (cookie.empty()) {
    std::fprintf(stderr, "the launch URL gave no cookie\n");
    return 1;
  }

  int failures = 0;
  for (auto [calls, clients] : passes) failures += Pass(at, host, cookie, calls, clients);
  return failures == 0 ? 0 : 1;
}
