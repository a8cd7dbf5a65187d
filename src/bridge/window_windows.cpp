#include "platform/windows/win.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <mutex>
#include <optional>

#include "base/paths.h"
#include "base/text.h"
#include "bridge/window.h"
#include "platform/cmdline.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/sys.h"

namespace vk::bridge {
namespace {

class BrowserWindow final : public AppWindow {
 public:
  explicit BrowserWindow(Handle process) : process_(std::move(process)) {}
  void Wait() override { WaitForSingleObject(process_.h, INFINITE); }

 private:
  Handle process_;
};

std::string KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* p = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p)) && p) out = Narrow(p);
  CoTaskMemFree(p);
  return out;
}

bool IsFile(const std::string& p) {
  DWORD a = GetFileAttributesW(Widen(p).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the installer registered the program, if it did.
std::string Registered(HKEY root, const wchar_t* exe) {
  std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
    return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) return {};
  value.resize(wcsnlen(value.c_str(), value.size()));
  return Narrow(value);
}

// Edge first, then Chrome.
std::string FindBrowser() {
  struct Browser {
    const wchar_t* exe;
    const char* under;  // below Program Files or the local application-data folder
  };
  static const Browser kBrowsers[] = {{L"msedge.exe", "Microsoft\\Edge\\Application\\msedge.exe"},
                                      {L"chrome.exe", "Google\\Chrome\\Application\\chrome.exe"}};
  for (const auto& b : kBrowsers) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      std::string p = Registered(root, b.exe);
      if (!p.empty() && IsFile(p)) return p;
    }
    for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFilesX86, FOLDERID_ProgramFiles, FOLDERID_LocalAppData}) {
      std::string base = KnownFolder(id);
      if (base.empty()) continue;
      std::string p = path::Join({base, b.under});
      if (IsFile(p)) return p;
    }
  }
  return {};
}

std::function<void()>* interrupt_fn = nullptr;  // the console's handler has no context argument

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (interrupt_fn) (*interrupt_fn)();
  return TRUE;
}

}  // namespace

Result<std::unique_ptr<AppWindow>> OpenWindow(const Sys& sys, const std::string& url) {
  std::string exe = FindBrowser();
  std::string local = KnownFolder(FOLDERID_LocalAppData);
  if (!exe.empty() && !local.empty()) {
    std::string profile = path::Join({local, "veskari", "window"});
    TRY_STATUS(sys.files->MakeDirs(profile));
    std::wstring line = Widen(WindowsCommandLine(exe, AppWindowArgs(url, profile)));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(Widen(exe).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return Fail(WinError(GetLastError(), "start", exe));
    Handle thread(pi.hThread);
    return std::unique_ptr<AppWindow>(new BrowserWindow(Handle(pi.hProcess)));
  }
  TRY_STATUS(sys.shell->OpenUrl(url));
  return std::unique_ptr<AppWindow>();
}

void OnInterrupt(std::function<void()> fn) {
  static std::function<void()> held;
  held = std::move(fn);
  interrupt_fn = &held;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace vk::bridge
