#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests that play a remote service.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vk::test {

struct ServerRequest {
  std::string method;
  std::string target;                          // path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct ServerResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class HttpServer {
 public:
  using Handler = std::function<ServerResponse(const ServerRequest&)>;
  // Listens at a port the system chooses and serves each request on its worker.
  explicit HttpServer(Handler handler);
  ~HttpServer();
  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>"
  std::string Origin() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::test
