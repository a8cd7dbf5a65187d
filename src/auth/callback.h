#pragma once
// The loopback HTTP server that receives the browser's redirect.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk::auth {

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
};

class CallbackServer {
 public:
  // Called for every request with its method and target (path and query); any thread.
  using Handler = std::function<Reply(std::string_view method, std::string_view target)>;

  // Listens on 127.0.0.1 at a port the system chooses.
  static Result<std::unique_ptr<CallbackServer>> Listen();
  ~CallbackServer();  // closes
  CallbackServer(const CallbackServer&) = delete;
  CallbackServer& operator=(const CallbackServer&) = delete;

  // "127.0.0.1:<port>"
  std::string Address() const;
  // Serves on a worker of its own; a request's header must arrive within 10 seconds.
  void Serve(Handler handler);
  // Stops listening, drops every connection and waits for the worker.
  void Close();

  struct Impl;

 private:
  explicit CallbackServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace vk::auth
