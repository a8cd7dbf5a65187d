#pragma once
// The bridge between the page and App: a small HTTP server on the loopback
// address that serves the embedded page, answers POST /api/<Operation> with
// the operation's result, and streams events on GET /api/events.
//
// Only the page this program opened may call it: the launch URL carries a
// random token that becomes an HttpOnly, SameSite=Strict cookie, and every
// API and event request must carry that cookie, name the exact Host
// 127.0.0.1:<port> and, when it sends an Origin, that same origin.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/json_text.h"
#include "bridge/assets.h"

namespace vk {
struct Crypto;
}

namespace vk::bridge {

// Runs one operation with its positional arguments (a JSON value, not yet
// checked to be a list).
using CallFn = std::function<Result<JsonAnswer>(const std::string& op, const Json& args)>;

class Server {
 public:
  // Listens on 127.0.0.1 at a port the system chooses and serves on threads
  // of its own; every call runs on a thread of its own.
  static Result<std::unique_ptr<Server>> Start(Crypto& crypto, CallFn call,
                                               std::span<const Asset> assets = EmbeddedAssets());
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>"
  std::string Origin() const;
  // The URL that opens the page and hands it the session cookie.
  std::string LaunchUrl() const;

  // Sends the event to every page that has the event stream open; any thread.
  void Emit(const std::string& name, const Json& payload);
  // How many event streams are open now.
  int Pages() const;

  // Stops listening, closes every connection and waits for running calls.
  void Stop();

  struct Impl;

 private:
  explicit Server(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace vk::bridge
