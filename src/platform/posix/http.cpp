// The HTTP client on Linux: libcurl, one easy handle per exchange.
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "platform/http.h"
#include "platform/native.h"

namespace vk {
namespace {

struct Transfer {
  std::string body;
  bool too_large = false;
  std::stop_token stop;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * count;
  if (t->body.size() + len > kHttpBodyLimit) {
    t->too_large = true;
    return 0;  // curl ends the transfer with a write error
  }
  t->body.append(data, len);
  return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct CurlHttp final : Http {
  Result<HttpResponse> Send(const HttpRequest& req) override {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    using namespace std::chrono;
    if (req.stop.stop_requested()) return fail("request cancelled", kErrCancelled);
    auto left_ms = duration_cast<milliseconds>(req.deadline - steady_clock::now()).count();
    if (left_ms <= 0) return fail("request timed out", kErrTimeout);

    std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
    if (!easy) return fail("couldn't start an HTTP request");
    CURL* c = easy.get();
    std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
    for (const auto& [name, value] : req.headers) {
      std::string line = name + ": " + value;
      curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
      if (!grown) return fail("couldn't start an HTTP request");
      (void)header_list.release();
      header_list.reset(grown);
    }
    Transfer transfer{{}, false, req.stop};
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left_ms));
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "POST" || !req.body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    }
    if (header_list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK) return fail("request cancelled", kErrCancelled);
    if (rc == CURLE_OPERATION_TIMEDOUT) return fail("request timed out", kErrTimeout);
    if (transfer.too_large) return fail(strf("the answer is larger than %zu bytes", kHttpBodyLimit));
    if (rc != CURLE_OK) return fail(detail[0] ? std::string(detail) : std::string(curl_easy_strerror(rc)));

    HttpResponse res;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    res.status = static_cast<int>(status);
    char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) res.content_type = type;
    res.body = std::move(transfer.body);
    return res;
  }
};

}  // namespace

Http& native_http() {
  static CurlHttp http;
  return http;
}

}  // namespace vk
