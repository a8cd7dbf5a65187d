#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "platform/http.h"
#include "platform/native.h"
#include "platform/posix/library.h"

namespace vk {
namespace {

// The functions of libcurl that a request calls, from the library opened on
// the first request.
struct Curl {
  posix::Library lib{"libcurl.so.4", "the HTTPS library (libcurl)"};
  decltype(&curl_global_init) global_init = lib.Get<decltype(global_init)>("curl_global_init");
  decltype(&curl_easy_init) easy_init = lib.Get<decltype(easy_init)>("curl_easy_init");
  decltype(&curl_easy_cleanup) easy_cleanup = lib.Get<decltype(easy_cleanup)>("curl_easy_cleanup");
  decltype(&curl_easy_setopt) easy_setopt = lib.Get<decltype(easy_setopt)>("curl_easy_setopt");
  decltype(&curl_easy_perform) easy_perform = lib.Get<decltype(easy_perform)>("curl_easy_perform");
  decltype(&curl_easy_getinfo) easy_getinfo = lib.Get<decltype(easy_getinfo)>("curl_easy_getinfo");
  decltype(&curl_easy_header) easy_header = lib.Get<decltype(easy_header)>("curl_easy_header");
  decltype(&curl_easy_strerror) easy_strerror = lib.Get<decltype(easy_strerror)>("curl_easy_strerror");
  decltype(&curl_slist_append) slist_append = lib.Get<decltype(slist_append)>("curl_slist_append");
  decltype(&curl_slist_free_all) slist_free_all = lib.Get<decltype(slist_free_all)>("curl_slist_free_all");
  bool ok = lib.Failure().empty() && global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
};

const Curl& Api() {
  static const Curl kCurl;
  return kCurl;
}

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
  void operator()(CURL* c) const { Api().easy_cleanup(c); }
};
struct ListFree {
  void operator()(curl_slist* l) const { Api().slist_free_all(l); }
};

struct CurlHttp final : Http {
  Result<HttpResponse> Send(const HttpRequest& req) override {
    using namespace std::chrono;
    if (req.stop.stop_requested()) return Fail("request cancelled", kErrCancelled);
    auto left = duration_cast<milliseconds>(req.deadline - steady_clock::now()).count();
    if (left <= 0) return Fail("request timed out", kErrTimeout);
    const Curl& api = Api();
    if (!api.ok) return Fail(api.lib.Failure().empty() ? "could not start libcurl" : api.lib.Failure());

    std::unique_ptr<CURL, EasyFree> curl(api.easy_init());
    if (!curl) return Fail("could not start an HTTP request");
    Exchange x{{}, false, req.stop};
    std::unique_ptr<curl_slist, ListFree> headers;
    for (const auto& [name, value] : req.headers) {
      std::string line = name;
      line += ": ";
      line += value;
      curl_slist* l = api.slist_append(headers.get(), line.c_str());
      if (!l) return Fail("could not start an HTTP request");
      headers.release();
      headers.reset(l);
    }
    CURL* c = curl.get();
    api.easy_setopt(c, CURLOPT_URL, req.url.c_str());
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    api.easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "POST" || !req.body.empty()) {
      api.easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
      api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
    if (headers) api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &x);
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    char detail[CURL_ERROR_SIZE] = {};
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    CURLcode rc = api.easy_perform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK) return Fail("request cancelled", kErrCancelled);
    if (rc == CURLE_OPERATION_TIMEDOUT) return Fail("request timed out", kErrTimeout);
    if (x.too_large) return Fail(Strf("the answer is larger than %zu bytes", kHttpBodyLimit));
    if (rc != CURLE_OK) return Fail(detail[0] ? std::string(detail) : std::string(api.easy_strerror(rc)));

    HttpResponse res;
    long status = 0;
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    res.status = static_cast<int>(status);
    char* type = nullptr;
    if (api.easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) res.content_type = type;
    curl_header* location = nullptr;
    if (api.easy_header(c, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location)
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
