#pragma once
// The HTTP port: a client with deadlines that follows no redirect.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vk {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The whole exchange, connection included, ends by then.
  std::chrono::steady_clock::time_point deadline;
  // Ends the exchange early when stop is requested.
  std::stop_token stop;
};

struct HttpResponse {
  int status = 0;
  std::string content_type;
  std::string body;
  std::string location;  // the Location header as sent: where a redirect points
};

// Error codes of an exchange that did not finish.
inline constexpr std::uint32_t kErrTimeout = 1460;  // ERROR_TIMEOUT; a stop reads as kErrCancelled

// An HTTP client. Only http and https; TLS peers are verified against the
// system's roots; redirects are not followed; bodies of at most 4 MiB.
struct Http {
  virtual ~Http() = default;
  // Any answer with a status is a success here; the caller judges the status.
  virtual Result<HttpResponse> Send(const HttpRequest& req) = 0;
};

inline constexpr std::size_t kHttpBodyLimit = 4 << 20;

// The standard reason phrase of an HTTP status code, or empty.
std::string_view StatusText(int status);

}  // namespace vk
