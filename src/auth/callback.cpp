#include "auth/callback.h"

#include <future>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vk::auth {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Tcp = net::ip::tcp;

namespace {

constexpr auto kReadHeader = std::chrono::seconds(10);

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Tcp::socket socket, std::shared_ptr<const CallbackServer::Handler> handler)
      : stream_(std::move(socket)), handler_(std::move(handler)) {}

  void Start() {
    parser_.header_limit(16 * 1024);
    parser_.body_limit(std::uint64_t{64} * 1024);
    stream_.expires_after(kReadHeader);
    http::async_read(stream_, buffer_, parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec) return Shut();
    auto& req = parser_.get();
    Reply r = (*handler_)(std::string_view(req.method_string()), std::string_view(req.target()));
    res_ = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), req.version());
    res_->set(http::field::content_type, r.content_type);
    res_->set(http::field::cache_control, "no-store");
    res_->set("X-Content-Type-Options", "nosniff");
    res_->set("Referrer-Policy", "no-referrer");
    res_->keep_alive(false);
    res_->body() = std::move(r.body);
    res_->prepare_payload();
    stream_.expires_after(kReadHeader);
    http::async_write(stream_, *res_, [self = shared_from_this()](beast::error_code, std::size_t) { self->Shut(); });
  }

  void Shut() {
    beast::error_code ec;
    stream_.socket().shutdown(Tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  std::shared_ptr<http::response<http::string_body>> res_;
  std::shared_ptr<const CallbackServer::Handler> handler_;
};

}  // namespace

struct CallbackServer::Impl {
  net::io_context ioc{1};
  Tcp::acceptor acceptor{ioc};
  std::shared_ptr<const Handler> handler;
  std::thread worker;
  std::promise<void> finished;  // the worker's loop has run out of work
  std::uint16_t port = 0;
  bool closed = false;

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, Tcp::socket socket) {
      if (ec) return;  // closed
      std::make_shared<Connection>(std::move(socket), handler)->Start();
      Accept();
    });
  }
};

CallbackServer::CallbackServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Close throws only when the system cannot join a thread, which would end the program anyway.
CallbackServer::~CallbackServer() { Close(); }  // NOLINT(bugprone-exception-escape)

Result<std::unique_ptr<CallbackServer>> CallbackServer::Listen() {
  auto impl = std::make_shared<Impl>();
  beast::error_code ec;
  Tcp::endpoint ep(net::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor.open(ep.protocol(), ec);
  if (!ec) impl->acceptor.bind(ep, ec);
  if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return Fail("listen tcp 127.0.0.1:0: " + ec.message(), static_cast<std::uint32_t>(ec.value()));
  impl->port = impl->acceptor.local_endpoint().port();
  return std::unique_ptr<CallbackServer>(new CallbackServer(std::move(impl)));
}

std::string CallbackServer::Address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

void CallbackServer::Serve(Handler handler) {
  impl_->handler = std::make_shared<const Handler>(std::move(handler));
  impl_->Accept();
  impl_->worker = std::thread([impl = impl_] {
    impl->ioc.run();
    impl->finished.set_value();
  });
}

void CallbackServer::Close() {
  if (impl_->closed) return;
  impl_->closed = true;
  if (impl_->worker.joinable()) {
    // The acceptor belongs to the worker's loop; it is closed there.
    net::post(impl_->ioc, [impl = impl_.get()] {
      beast::error_code ec;
      impl->acceptor.close(ec);
    });
    // A page still being written gets a moment to reach the browser; a
    // browser's idle spare connection does not hold the close up.
    if (impl_->finished.get_future().wait_for(std::chrono::seconds(1)) != std::future_status::ready) impl_->ioc.stop();
    impl_->worker.join();
  }
  beast::error_code ec;
  impl_->acceptor.close(ec);
}

}  // namespace vk::auth
