#include "platform/windows/win.h"

#include <objbase.h>
#include <shellapi.h>

#include "base/text.h"
#include "platform/cmdline.h"
#include "platform/native.h"
#include "platform/shell.h"

namespace vk {
namespace {

// The full path of a program named without a folder, looked up on PATH only
// (never in the current folder), with ".exe" added to a name without an
// extension as Windows' own launch does.
Result<std::wstring> FindProgram(const std::string& program) {
  std::wstring wprog = Widen(program);
  if (program.find_first_of("\\/:") != std::string::npos) return wprog;
  DWORD need = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring search(need, L'\0');
  DWORD got = need ? GetEnvironmentVariableW(L"PATH", search.data(), need) : 0;
  search.resize(got);
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    DWORD n =
        SearchPathW(search.c_str(), wprog.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0) return Fail(WinError(GetLastError(), "start", program));
    if (n < found.size()) {
      found.resize(n);
      return found;
    }
    found.resize(n);
  }
}

struct WinShell final : Shell {
  Status OpenUrl(const std::string& url) override {
    // Shell extensions that handle the URL may need COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto r =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    DWORD err = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (r <= 32) return Fail(WinError(err ? err : ERROR_NO_ASSOCIATION, "open", url));
    return {};
  }

  Status Start(const std::string& program, const std::vector<std::string>& args) override {
    std::wstring exe = TRY(FindProgram(program));
    std::wstring line = Widen(WindowsCommandLine(program, args));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return Fail(WinError(GetLastError(), "start", program));
    Handle process(pi.hProcess);
    Handle thread(pi.hThread);
    return {};
  }
};

}  // namespace

Shell& NativeShell() {
  static WinShell shell;
  return shell;
}

RevealCommand RevealCommandFor(const std::string& path) { return {"explorer.exe", {"/select," + path}}; }

RevealCommand FolderCommandFor(const std::string& folder) { return {"explorer.exe", {folder}}; }

}  // namespace vk
