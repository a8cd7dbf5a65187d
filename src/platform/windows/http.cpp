// The HTTP client on Windows: WinHTTP in its synchronous mode. The deadline
// bounds every step; a stop request closes the request handle, which ends a
// blocking call at once.
#include "platform/windows/win.h"

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "base/text.h"
#include "platform/http.h"
#include "platform/native.h"

namespace vk {
namespace {

struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET v = nullptr) : h(v) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// WinHTTP's own codes (12xxx) have their texts in winhttp.dll.
std::string HttpMessage(DWORD code) {
  if (code < 12000 || code > 12199) return win_message(code);
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n && buf) {
    while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r' || buf[n - 1] == L' ')) --n;
    text = narrow(std::wstring_view(buf, n));
  }
  if (buf) LocalFree(buf);
  if (text.empty()) text = strf("WinHTTP error %lu", static_cast<unsigned long>(code));
  return text;
}

struct WinHttp final : Http {
  Result<HttpResponse> Send(const HttpRequest& req) override {
    using namespace std::chrono;
    auto left = [&] { return duration_cast<milliseconds>(req.deadline - steady_clock::now()).count(); };
    if (req.stop.stop_requested()) return fail("request cancelled", kErrCancelled);
    if (left() <= 0) return fail("request timed out", kErrTimeout);

    std::wstring url = widen(req.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return fail("not a web address: " + req.url);
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
      return fail("not a web address: " + req.url);
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";

    InternetHandle session(WinHttpOpen(L"Veskari", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.h) return Failure(GetLastError());
    InternetHandle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
    if (!connection.h) return Failure(GetLastError());
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    InternetHandle request(WinHttpOpenRequest(connection.h, widen(req.method).c_str(), target.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request.h) return Failure(GetLastError());
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);

    // A stop request closes the request handle; the closing is then left to it.
    bool closed = false;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
    on_stop.emplace(req.stop, std::function<void()>([&] {
      if (!closed) {
        WinHttpCloseHandle(request.h);
        closed = true;
      }
    }));
    auto finish = [&](DWORD err) -> Error {
      if (req.stop.stop_requested()) return Error{"request cancelled", kErrCancelled};
      if (err == ERROR_WINHTTP_TIMEOUT || left() <= 0) return Error{"request timed out", kErrTimeout};
      return Error{HttpMessage(err), static_cast<std::uint32_t>(err)};
    };
    auto step_timeout = [&] { return static_cast<int>(std::clamp<long long>(left(), 1, 0x7fffffff)); };
    auto set_timeouts = [&] {
      int t = step_timeout();
      return WinHttpSetTimeouts(request.h, t, t, t, t);
    };

    std::wstring header_text;
    for (const auto& [name, value] : req.headers) header_text += widen(name) + L": " + widen(value) + L"\r\n";
    HttpResponse res;
    Error error;
    bool ok = [&] {
      if (!set_timeouts()) return false;
      if (!WinHttpSendRequest(request.h, header_text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_text.c_str(),
                              header_text.empty() ? 0 : static_cast<DWORD>(-1),
                              req.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(req.body.data()),
                              static_cast<DWORD>(req.body.size()), static_cast<DWORD>(req.body.size()), 0))
        return false;
      if (!set_timeouts() || !WinHttpReceiveResponse(request.h, nullptr)) return false;
      DWORD status = 0;
      DWORD size = sizeof status;
      if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
      res.status = static_cast<int>(status);
      wchar_t type[256];
      size = sizeof type;
      if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, type, &size,
                              WINHTTP_NO_HEADER_INDEX))
        res.content_type = narrow(std::wstring_view(type, size / sizeof(wchar_t)));
      for (;;) {
        if (left() <= 0) {
          SetLastError(ERROR_WINHTTP_TIMEOUT);
          return false;
        }
        if (!set_timeouts()) return false;
        char buf[16384];
        DWORD got = 0;
        if (!WinHttpReadData(request.h, buf, sizeof buf, &got)) return false;
        if (got == 0) return true;
        if (res.body.size() + got > kHttpBodyLimit) {
          error = Error{strf("the answer is larger than %zu bytes", kHttpBodyLimit)};
          return false;
        }
        res.body.append(buf, got);
      }
    }();
    DWORD err = GetLastError();
    on_stop.reset();  // waits for a callback that is running
    if (closed) request.h = nullptr;
    if (ok) return res;
    if (!error.message.empty()) return fail(error);
    return fail(finish(err));
  }

  static std::unexpected<Error> Failure(DWORD err) {
    if (err == ERROR_WINHTTP_TIMEOUT) return fail("request timed out", kErrTimeout);
    return fail(HttpMessage(err), err);
  }
};

}  // namespace

Http& native_http() {
  static WinHttp http;
  return http;
}

}  // namespace vk
