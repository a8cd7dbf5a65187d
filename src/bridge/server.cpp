#include "bridge/server.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "platform/crypto.h"

namespace vk::bridge {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Tcp = net::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr std::size_t kBodyLimit = 1 << 20;
constexpr int kMaxCalls = 128;  // calls running at once; each waits on a thread of its own
constexpr auto kAcceptPause = std::chrono::milliseconds(200);  // after accept fails, e.g. no descriptors left
constexpr auto kIdle = std::chrono::seconds(120);              // a keep-alive connection with no request
constexpr auto kHeartbeat = std::chrono::seconds(15);          // a comment on every event stream

constexpr const char* kCsp =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guessed token was right.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of one query parameter, taken literally (the token is hex).
std::string_view QueryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

Response MakeResponse(const Request& req, http::status status, std::string_view type, std::string body) {
  Response res{status, req.version()};
  res.set(http::field::content_type, type);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  return res;
}

Response ErrorResponse(const Request& req, http::status status, const std::string& message) {
  return MakeResponse(req, status, "application/json; charset=utf-8", DumpJson(Json{{"error", message}}));
}

// Exactly one value of the field, so two Host or Origin headers cannot be read
// one way here and another way by whatever looks at them next.
bool Single(const Request& req, http::field f) {
  auto [it, end] = req.equal_range(f);
  return it != end && std::next(it) == end;
}
bool AtMostOne(const Request& req, http::field f) {
  auto [it, end] = req.equal_range(f);
  return it == end || std::next(it) == end;
}

// The answer to one call. A wrong call (unknown operation, wrong arguments)
// is the caller's fault; a failed operation is not. The call answers what an
// operation throws itself; whatever else throws while it is served ends that
// call with an error too, never the program.
Response Answer(const Request& req, const CallFn& call, const std::string& op, const Json& args) {
  try {
    auto result = call(op, args);
    if (result)
      return MakeResponse(req, http::status::ok, "application/json; charset=utf-8", DumpAnswer(std::move(*result)));
    auto status = result.error().usage ? http::status::bad_request : http::status::internal_server_error;
    return ErrorResponse(req, status, result.error().message);
  } catch (const std::exception& e) {
    return ErrorResponse(req, http::status::internal_server_error, op + " failed: " + e.what());
  } catch (...) {
    return ErrorResponse(req, http::status::internal_server_error, op + " failed");
  }
}

class Session;

}  // namespace

struct Server::Impl {
  net::io_context ioc{1};
  Tcp::acceptor acceptor{ioc};
  net::steady_timer heartbeat{ioc};
  net::steady_timer accept_pause{ioc};
  std::jthread io;
  CallFn call;
  std::span<const Asset> assets;
  std::uint16_t port = 0;
  std::string token;  // in the launch URL, good for one use
  std::atomic<bool> launched = false;
  std::string session;  // the cookie's value, never shown anywhere
  std::string host;     // "127.0.0.1:<port>"
  std::string origin;   // "http://127.0.0.1:<port>"
  std::string cookie;   // the cookie's name, per port so that two runs do not clash

  std::vector<std::weak_ptr<Session>> streams;  // touched on the I/O thread only
  // Shared with the connections, which may outlive the rest when the loop is torn down.
  std::shared_ptr<std::atomic<int>> open_streams = std::make_shared<std::atomic<int>>(0);

  std::mutex calls_mu;
  std::condition_variable calls_cv;
  int calls_running = 0;
  bool stopped = false;

  void Accept();
  void Beat();
  void SendEvent(const std::string& text);

  // Every request, assets and the launch included, must name this server
  // exactly, which keeps pages of other sites out through DNS rebinding.
  bool RightHost(const Request& req) const {
    if (!Single(req, http::field::host) || req[http::field::host] != host) return false;
    if (!AtMostOne(req, http::field::origin)) return false;
    if (auto it = req.find(http::field::origin); it != req.end() && it->value() != origin) return false;
    return true;
  }

  bool Authorized(const Request& req) const {
    for (auto [it, end] = req.equal_range(http::field::cookie); it != end; ++it) {
      std::string_view rest = it->value();
      while (!rest.empty()) {
        auto semi = rest.find(';');
        std::string_view pair = Trim(rest.substr(0, semi));
        auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == cookie && SameSecret(pair.substr(eq + 1), session))
          return true;
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
    }
    return false;
  }

  enum class Admission { Yes, Stopped, Busy };
  Admission CallStarted() {
    std::lock_guard lock(calls_mu);
    if (stopped) return Admission::Stopped;
    if (calls_running >= kMaxCalls) return Admission::Busy;
    ++calls_running;
    return Admission::Yes;
  }
  void CallEnded() {
    std::lock_guard lock(calls_mu);
    if (--calls_running == 0) calls_cv.notify_all();
  }
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Impl& srv, Tcp::socket socket)
      : srv_(srv), open_streams_(srv.open_streams), stream_(std::move(socket)) {}
  ~Session() {
    if (streaming_) --*open_streams_;
  }

  void Start() { Read(); }

  // Queues one event-stream message; I/O thread only.
  void Push(const std::string& text) {
    if (!streaming_ || closed_) return;
    out_.push_back(text);
    if (out_.size() == 1) WriteNext();
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kIdle);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      Request req = parser_->release();
      req.keep_alive(false);
      auto res = std::make_shared<Response>(
          ErrorResponse(req, http::status::payload_too_large, "the request body is too large"));
      res->prepare_payload();
      stream_.expires_after(kIdle);
      http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
        if (ec) return self->Close();
        self->DrainAndClose();
      });
      return;
    }
    if (ec) return Close();
    Handle(parser_->release());
  }

  void Handle(Request req) {
    std::string_view target = req.target();
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view query = path.size() < target.size() ? target.substr(path.size() + 1) : std::string_view();

    if (!srv_.RightHost(req)) return Send(ErrorResponse(req, http::status::forbidden, "forbidden"));
    if (path.starts_with("/api/")) {
      if (!srv_.Authorized(req)) return Send(ErrorResponse(req, http::status::forbidden, "forbidden"));
      std::string op(path.substr(5));
      if (op == "events") {
        if (req.method() != http::verb::get) return NotAllowed(req, "GET");
        return StartStream();
      }
      if (req.method() != http::verb::post) return NotAllowed(req, "POST");
      return RunCall(std::move(req), std::move(op));
    }
    if (req.method() != http::verb::get) return NotAllowed(req, "GET");
    if (path == "/launch") return Launch(req, query);
    for (const auto& a : srv_.assets) {
      if (a.path != path) continue;
      Response res = MakeResponse(req, http::status::ok, ContentType(a.path), std::string(a.data));
      res.set(http::field::cache_control, "no-cache");
      res.set("Content-Security-Policy", kCsp);
      res.set(http::field::x_frame_options, "DENY");
      return Send(std::move(res));
    }
    Send(ErrorResponse(req, http::status::not_found, "not found"));
  }

  void NotAllowed(const Request& req, const char* allow) {
    Response res = ErrorResponse(req, http::status::method_not_allowed, "method not allowed");
    res.set(http::field::allow, allow);
    Send(std::move(res));
  }

  // The launch URL trades its token, once, for the session cookie and sends
  // the browser on to the page, so the token does not stay in the address bar
  // and a copy of the URL found later (history, a process list) opens nothing.
  void Launch(const Request& req, std::string_view query) {
    if (!SameSecret(QueryParam(query, "token"), srv_.token) || srv_.launched.exchange(true))
      return Send(ErrorResponse(req, http::status::forbidden, "forbidden"));
    Response res = MakeResponse(req, http::status::see_other, "text/plain; charset=utf-8", "");
    res.set(http::field::location, "/");
    res.set(http::field::set_cookie, srv_.cookie + "=" + srv_.session + "; Path=/; HttpOnly; SameSite=Strict");
    Send(std::move(res));
  }

  void RunCall(Request req, std::string op) {
    auto args = ParseJson(req.body());
    if (!args)
      return Send(
          ErrorResponse(req, http::status::bad_request, op + ": the request body must be a JSON list of arguments"));
    switch (srv_.CallStarted()) {
      case Server::Impl::Admission::Yes:
        break;
      case Server::Impl::Admission::Stopped:
        return Send(ErrorResponse(req, http::status::service_unavailable, "the program is shutting down"));
      case Server::Impl::Admission::Busy:
        return Send(ErrorResponse(req, http::status::too_many_requests, "too many calls at once"));
    }
    Server::Impl* srv = &srv_;
    auto work = [srv, self = shared_from_this(), req = std::move(req), op = std::move(op),
                 args = std::move(*args)]() mutable {
      Response res = Answer(req, srv->call, op, args);
      {
        auto ex = self->stream_.get_executor();
        net::post(ex, [s = std::move(self), r = std::move(res)]() mutable { s->Send(std::move(r)); });
      }
      srv->CallEnded();
    };
    try {
      std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
      srv_.CallEnded();
      Send(ErrorResponse(req, http::status::service_unavailable, "too many calls at once"));
    }
  }

  void Send(Response res) {
    res.prepare_payload();
    auto sp = std::make_shared<Response>(std::move(res));
    stream_.expires_after(kIdle);
    http::async_write(stream_, *sp, [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
      if (ec || !sp->keep_alive()) return self->Close();
      self->Read();
    });
  }

  void StartStream() {
    streaming_ = true;
    ++*open_streams_;
    srv_.streams.push_back(weak_from_this());
    stream_.expires_never();
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: 2000\n\n";
    Push(head);
    WatchClose();
  }

  // A page that goes away closes its end; reading notices at once.
  void WatchClose() {
    stream_.async_read_some(net::buffer(probe_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->WatchClose();
    });
  }

  void WriteNext() {
    net::async_write(stream_, net::buffer(out_.front()),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->Close();
                       self->out_.pop_front();
                       if (!self->out_.empty()) self->WriteNext();
                     });
  }

  // The client may still be sending the body we refused. Closing with unread
  // data would reset the connection and could destroy the answer on its way,
  // so stop sending, read and drop the rest for a while, then close.
  void DrainAndClose() {
    beast::error_code ec;
    stream_.socket().shutdown(Tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(5));
    Drain();
  }
  void Drain() {
    stream_.async_read_some(net::buffer(drain_buf_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    stream_.socket().shutdown(Tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  Server::Impl& srv_;
  std::shared_ptr<std::atomic<int>> open_streams_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool streaming_ = false;
  bool closed_ = false;
  std::deque<std::string> out_;
  std::array<char, 256> probe_{};
  std::array<char, 16384> drain_buf_{};
};

}  // namespace

void Server::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, Tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      std::make_shared<Session>(*this, std::move(socket))->Start();
      return Accept();
    }
    // Out of descriptors, most likely: trying again at once would spin.
    accept_pause.expires_after(kAcceptPause);
    accept_pause.async_wait([this](beast::error_code wait_ec) {
      if (!wait_ec) Accept();
    });
  });
}

void Server::Impl::SendEvent(const std::string& text) {
  std::erase_if(streams, [&](const std::weak_ptr<Session>& w) {
    auto s = w.lock();
    if (!s) return true;
    s->Push(text);
    return false;
  });
}

void Server::Impl::Beat() {
  heartbeat.expires_after(kHeartbeat);
  heartbeat.async_wait([this](beast::error_code ec) {
    if (ec) return;
    SendEvent(": ping\n\n");
    Beat();
  });
}

Server::Server(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { Stop(); }

Result<std::unique_ptr<Server>> Server::Start(Crypto& crypto, CallFn call, std::span<const Asset> assets) {
  std::array<std::uint8_t, 32> secret{};
  TRY_STATUS(crypto.Random(secret));
  std::array<std::uint8_t, 32> session{};
  TRY_STATUS(crypto.Random(session));

  auto impl = std::make_shared<Impl>();
  impl->call = std::move(call);
  impl->assets = assets;
  impl->token = Hex(secret);
  impl->session = Hex(session);

  beast::error_code ec;
  Tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor.open(at.protocol(), ec);
  if (!ec) impl->acceptor.bind(at, ec);
  if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return Fail("listen on 127.0.0.1: " + ec.message());
  impl->port = impl->acceptor.local_endpoint(ec).port();
  if (ec) return Fail("listen on 127.0.0.1: " + ec.message());
  impl->host = Strf("127.0.0.1:%u", static_cast<unsigned>(impl->port));
  impl->origin = "http://" + impl->host;
  impl->cookie = Strf("veskari-%u", static_cast<unsigned>(impl->port));

  impl->Accept();
  impl->Beat();
  Impl* raw = impl.get();
  impl->io = std::jthread([raw] { raw->ioc.run(); });
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::Port() const { return impl_->port; }

std::string Server::Origin() const { return impl_->origin; }

std::string Server::LaunchUrl() const { return impl_->origin + "/launch?token=" + impl_->token; }

void Server::Emit(const std::string& name, const Json& payload) {
  std::string text = "event: " + name + "\ndata: " + DumpJson(payload) + "\n\n";
  Impl* raw = impl_.get();
  net::post(raw->ioc, [raw, text = std::move(text)] { raw->SendEvent(text); });
}

int Server::Pages() const { return impl_->open_streams->load(); }

void Server::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.calls_mu);
    if (s.stopped) return;
    s.stopped = true;
  }
  s.ioc.stop();
  if (s.io.joinable()) s.io.join();
  // Calls still running post their answers into the stopped loop; the
  // connections go when the loop is destroyed with the server.
  std::unique_lock lock(s.calls_mu);
  s.calls_cv.wait(lock, [&s] { return s.calls_running == 0; });
}

}  // namespace vk::bridge
