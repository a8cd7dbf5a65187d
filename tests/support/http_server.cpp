#include "support/http_server.h"

#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vk::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Tcp = net::ip::tcp;

struct HttpServer::Impl {
  Handler handler;
  net::io_context ioc{1};
  Tcp::acceptor acceptor{ioc, Tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)};
  std::thread worker;

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, Tcp::socket socket) {
      if (ec) return;
      Serve(std::move(socket));
      Accept();
    });
  }

  // One request per connection, answered at once; tests send few.
  void Serve(Tcp::socket socket) {
    beast::error_code ec;
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    http::read(socket, buf, req, ec);
    if (ec) return;
    ServerRequest r{std::string(req.method_string()), std::string(req.target()), {}, req.body()};
    for (const auto& f : req) {
      std::string name(f.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = std::string(f.value());
    }
    ServerResponse out = handler(r);
    http::response<http::string_body> res{static_cast<http::status>(out.status), req.version()};
    res.set(http::field::content_type, out.content_type);
    res.keep_alive(false);
    res.body() = out.body;
    res.prepare_payload();
    http::write(socket, res, ec);
    socket.shutdown(Tcp::socket::shutdown_both, ec);
  }
};

HttpServer::HttpServer(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->Accept();
  impl_->worker = std::thread([this] { impl_->ioc.run(); });
}

HttpServer::~HttpServer() {
  impl_->ioc.stop();
  impl_->worker.join();
}

std::uint16_t HttpServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

std::string HttpServer::Origin() const { return "http://127.0.0.1:" + std::to_string(Port()); }

}  // namespace vk::test
