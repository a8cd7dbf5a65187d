#include "support/http_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vk::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Tcp = net::ip::tcp;

namespace {

http::request<http::string_body> MakeRequest(std::uint16_t port, const std::string& method, const std::string& target,
                                             const Headers& headers, const std::string& body) {
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  bool host = false;
  for (const auto& [k, v] : headers) {
    if (beast::iequals(k, "host")) host = true;
    req.insert(k, v);
  }
  if (!host) req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.body() = body;
  req.prepare_payload();
  return req;
}

}  // namespace

HttpResponse HttpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                         const Headers& headers, const std::string& body) {
  HttpResponse out;
  net::io_context ioc;
  Tcp::socket sock(ioc);
  beast::error_code ec;
  sock.connect(Tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), ec);
  if (ec) {
    out.error = "connect: " + ec.message();
    return out;
  }
  auto req = MakeRequest(port, method, target, headers, body);
  http::write(sock, req, ec);
  if (ec) {
    out.error = "write: " + ec.message();
    return out;
  }
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(sock, buf, res, ec);
  if (ec) {
    out.error = "read: " + ec.message();
    return out;
  }
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.headers[name] = std::string(f.value());
  }
  out.body = res.body();
  return out;
}

struct EventStream::Impl {
  net::io_context ioc;
  beast::tcp_stream stream{ioc};
  std::string received;
};

EventStream::EventStream(std::uint16_t port, const Headers& headers) : impl_(std::make_unique<Impl>()) {
  beast::error_code ec;
  impl_->stream.socket().connect(Tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), ec);
  if (ec) return;
  auto req = MakeRequest(port, "GET", "/api/events", headers, "");
  http::write(impl_->stream.socket(), req, ec);
}

EventStream::~EventStream() = default;

std::string EventStream::ReadUntil(const std::string& needle, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[1024];
  while (impl_->received.find(needle) == std::string::npos) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0) || !impl_->stream.socket().is_open()) break;
    impl_->stream.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(left));
    beast::error_code err;
    std::size_t got = 0;
    impl_->stream.async_read_some(net::buffer(buf), [&](beast::error_code ec, std::size_t n) {
      err = ec;
      got = n;
    });
    impl_->ioc.restart();
    impl_->ioc.run();
    impl_->received.append(buf, got);
    if (err) break;
  }
  return impl_->received;
}

void EventStream::Close() {
  beast::error_code ec;
  impl_->stream.socket().shutdown(Tcp::socket::shutdown_both, ec);
  impl_->stream.socket().close(ec);
}

}  // namespace vk::test
