#pragma once
// test_uninstaller.exe, built beside the test program.
#include <string>

#include "base/paths.h"
#include "base/text.h"
#include "platform/windows/win.h"

namespace vk::test {

inline std::string TestUninstallerPath() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
  return winpath::Join({winpath::Dir(Narrow(std::wstring_view(buf, n))), "test_uninstaller.exe"});
}

}  // namespace vk::test
