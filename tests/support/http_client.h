#pragma once
// A small HTTP/1.1 client for talking to the bridge in tests.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vk::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;                              // 0: no answer (the error says why)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string error;
};

// Sends one request on a fresh connection to 127.0.0.1:port. The Host header
// is 127.0.0.1:port unless `headers` names one.
HttpResponse HttpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                         const Headers& headers = {}, const std::string& body = {});

// An open GET /api/events, read as it arrives.
class EventStream {
 public:
  EventStream(std::uint16_t port, const Headers& headers);
  ~EventStream();
  // Reads until the received text holds `needle`, or the time is up; returns
  // everything received so far.
  std::string ReadUntil(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(5));
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::test
