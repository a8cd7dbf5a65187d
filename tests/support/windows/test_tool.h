#pragma once
// test_uninstaller.exe, test_child.exe and test_admin_child.exe, built beside the test program.
#include <optional>
#include <string>

#include "base/paths.h"
#include "base/text.h"
#include "platform/windows/win.h"

namespace vk::test {

inline std::string TestToolPath(std::string_view name) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
  return winpath::Join({winpath::Dir(Narrow(std::wstring_view(buf, n))), name});
}

inline std::string TestUninstallerPath() { return TestToolPath("test_uninstaller.exe"); }
inline std::string TestChildPath() { return TestToolPath("test_child.exe"); }
// test_child.exe with a manifest that asks for administrator rights.
inline std::string TestAdminChildPath() { return TestToolPath("test_admin_child.exe"); }

// Sets an environment variable of this process (and so of the programs it
// starts) for one test; empty value removes it. The old value comes back after.
class ScopedEnvVar {
 public:
  ScopedEnvVar(const wchar_t* name, const std::string& value) : name_(name) {
    DWORD need = GetEnvironmentVariableW(name, nullptr, 0);
    if (need) {
      std::wstring old(need, L'\0');
      old.resize(GetEnvironmentVariableW(name, old.data(), need));
      old_ = old;
    }
    SetEnvironmentVariableW(name, value.empty() ? nullptr : Widen(value).c_str());
  }
  ~ScopedEnvVar() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// The file test_child.exe writes, once it is there (it appears whole); nullopt
// after a minute.
inline std::optional<std::string> ChildReport(const std::string& path) {
  for (int i = 0; i < 1200; ++i) {
    Handle f(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (f.h) {
      std::string text(64 * 1024, '\0');
      DWORD got = 0;
      if (!ReadFile(f.h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) return std::nullopt;
      text.resize(got);
      return text;
    }
    Sleep(50);
  }
  return std::nullopt;
}

}  // namespace vk::test
