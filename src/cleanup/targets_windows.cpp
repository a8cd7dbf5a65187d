#include <vector>

#include "base/text.h"
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"
#include "platform/windows/win.h"

namespace vk::cleanup {
namespace {

using GetTempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W exists from Windows 11 on; older systems have GetTempPathW only.
GetTempPathFn TempPathFunction() {
  static const GetTempPathFn kFn = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC p = kernel ? GetProcAddress(kernel, "GetTempPath2W") : nullptr;
    return p ? reinterpret_cast<GetTempPathFn>(reinterpret_cast<void (*)()>(p)) : &GetTempPathW;
  }();
  return kFn;
}

}  // namespace

std::string TempPath(const Env&) {
  std::vector<wchar_t> buf(MAX_PATH + 2);
  for (;;) {
    DWORD n = TempPathFunction()(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return {};
    if (n < buf.size()) return Narrow(std::wstring_view(buf.data(), n));
    buf.resize(n + 1);
  }
}

}  // namespace vk::cleanup
