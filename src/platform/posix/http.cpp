#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "platform/http.h"
#include "platform/native.h"

namespace vk {
namespace {

struct Exchange {
  std::string body;
  bool too_large = false;
  std::stop_token stop;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::size_t len = size * n;
  if (x->body.size() + len > kHttpBodyLimit) {
    x->too_large = true;
    return 0;  // ends the transfer
  }
  x->body.append(data, len);
  return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(user)->stop.stop_requested() ? 1 : 0;
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct CurlHttp final : Http {
  CurlHttp() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  Result<HttpResponse> Send(const HttpRequest& req) override {
    using namespace std::chrono;
    if (req.stop.stop_requested()) return Fail("request cancelled", kErrCancelled);
    auto left = duration_cast<milliseconds>(req.deadline - steady_clock::now()).count();
    if (left <= 0) return Fail("request timed out", kErrTimeout);

    std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    if (!curl) return Fail("could not start an HTTP request");
    Exchange x{{}, false, req.stop};
    std::unique_ptr<curl_slist, ListFree> headers;
    for (const auto& [name, value] : req.headers) {
      std::string line = name;
      line += ": ";
      line += value;
      curl_slist* l = curl_slist_append(headers.get(), line.c_str());
      if (!l) return Fail("could not start an HTTP request");
      headers.release();
      headers.reset(l);
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "POST" || !req.body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK) return Fail("request cancelled", kErrCancelled);
    if (rc == CURLE_OPERATION_TIMEDOUT) return Fail("request timed out", kErrTimeout);
    if (x.too_large) return Fail(Strf("the answer is larger than %zu bytes", kHttpBodyLimit));
    if (rc != CURLE_OK) return Fail(detail[0] ? std::string(detail) : std::string(curl_easy_strerror(rc)));

    HttpResponse res;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    res.status = static_cast<int>(status);
    char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) res.content_type = type;
    curl_header* location = nullptr;
    if (curl_easy_header(c, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location)
      res.location = location->value;
    res.body = std::move(x.body);
    return res;
  }
};

}  // namespace

Http& NativeHttp() {
  static CurlHttp http;
  return http;
}

}  // namespace vk
