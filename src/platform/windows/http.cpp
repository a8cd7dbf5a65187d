#include "platform/windows/win.h"

#include <winhttp.h>

#include <atomic>
#include <memory>

#include "base/text.h"
#include "platform/http.h"
#include "platform/native.h"

namespace vk {
namespace {

struct InternetFree {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetFree>;

std::string WinHttpMessage(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n && buf) {
    text = Narrow(std::wstring_view(buf, n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  if (buf) LocalFree(buf);
  if (text.empty()) text = WinMessage(code);
  if (text.empty()) text = Strf("WinHTTP error %lu", static_cast<unsigned long>(code));
  return text;
}

// A header of the answer, or empty when it has none.
std::string Header(HINTERNET request, DWORD which) {
  DWORD len = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &len,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || len == 0) return {};
  std::wstring value(len / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &len, WINHTTP_NO_HEADER_INDEX))
    return {};
  value.resize(len / sizeof(wchar_t));
  return Narrow(value);
}

// The request handle, closed from another thread when the caller gives up:
// closing it is how a synchronous WinHTTP call is cut short.
struct RequestHandle {
  std::atomic<HINTERNET> h{nullptr};
  void Close() {
    if (HINTERNET old = h.exchange(nullptr)) WinHttpCloseHandle(old);
  }
  ~RequestHandle() { Close(); }
};

struct WinHttp final : Http {
  Result<HttpResponse> Send(const HttpRequest& req) override {
    using namespace std::chrono;
    auto left = [&] { return duration_cast<milliseconds>(req.deadline - steady_clock::now()).count(); };
    auto failed = [&](std::string_view what) -> std::unexpected<Error> {
      DWORD code = GetLastError();
      if (req.stop.stop_requested()) return Fail("request cancelled", kErrCancelled);
      if (code == ERROR_WINHTTP_TIMEOUT || left() <= 0) return Fail("request timed out", kErrTimeout);
      return Fail(std::string(what) + ": " + WinHttpMessage(code), code);
    };
    if (req.stop.stop_requested()) return Fail("request cancelled", kErrCancelled);
    if (left() <= 0) return Fail("request timed out", kErrTimeout);

    std::wstring url = Widen(req.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
      return Fail(Strf("%s is not an http address", Quote(req.url).c_str()));
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP)
      return Fail(Strf("%s is not an http address", Quote(req.url).c_str()));
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Internet session(WinHttpOpen(L"Veskari", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)  // systems before 8.1 know no automatic proxy
      session.reset(WinHttpOpen(L"Veskari", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failed("WinHttpOpen");
    int ms = static_cast<int>(std::min<long long>(left(), INT_MAX));
    WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
    Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return failed("connecting");
    RequestHandle request;
    request.h = WinHttpOpenRequest(connection.get(), Widen(req.method).c_str(), path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (!request.h) return failed("opening the request");
    std::stop_callback on_stop(req.stop, [&request] { request.Close(); });
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);

    std::wstring headers;
    for (const auto& [name, value] : req.headers) headers += Widen(name) + L": " + Widen(value) + L"\r\n";
    auto body = const_cast<char*>(req.body.data());
    auto size = static_cast<DWORD>(req.body.size());
    if (!WinHttpSendRequest(request.h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1), size ? body : WINHTTP_NO_REQUEST_DATA, size,
                            size, 0))
      return failed("sending the request");
    if (!WinHttpReceiveResponse(request.h, nullptr)) return failed("receiving the answer");

    HttpResponse res;
    DWORD status = 0, len = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &len, WINHTTP_NO_HEADER_INDEX))
      return failed("reading the status");
    res.status = static_cast<int>(status);
    wchar_t type[256];
    len = sizeof type;
    if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, type, &len,
                            WINHTTP_NO_HEADER_INDEX))
      res.content_type = Narrow(std::wstring_view(type, len / sizeof(wchar_t)));
    res.location = Header(request.h, WINHTTP_QUERY_LOCATION);
    for (;;) {
      if (left() <= 0) return Fail("request timed out", kErrTimeout);
      char buf[16384];
      DWORD got = 0;
      if (!WinHttpReadData(request.h, buf, sizeof buf, &got)) return failed("reading the answer");
      if (got == 0) break;
      if (res.body.size() + got > kHttpBodyLimit)
        return Fail(Strf("the answer is larger than %zu bytes", kHttpBodyLimit));
      res.body.append(buf, got);
    }
    return res;
  }
};

}  // namespace

Http& NativeHttp() {
  static WinHttp http;
  return http;
}

}  // namespace vk
