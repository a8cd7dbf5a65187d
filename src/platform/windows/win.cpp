#include "platform/windows/win.h"

#include "base/text.h"

namespace vk {

std::string WinMessage(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n && buf) {
    while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r')) --n;
    text = Narrow(std::wstring_view(buf, n));
  }
  if (buf) LocalFree(buf);
  if (text.empty()) text = Strf("Windows error %lu", static_cast<unsigned long>(code));
  return text;
}

Error WinError(DWORD code, std::string_view op, std::string_view path) {
  return Error{SystemErrorText(op, path, WinMessage(code)), static_cast<std::uint32_t>(code)};
}

}  // namespace vk
