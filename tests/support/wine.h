#pragma once
// Whether the Windows build runs under Wine, for the few facts where Wine is
// not Windows (its WinHTTP ends a timed-out or cancelled exchange only once
// the server answers).
#ifdef _WIN32
#include "platform/windows/win.h"
#endif

namespace vk::test_support {

inline bool UnderWine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace vk::test_support
