#include <vector>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/native.h"
#include "platform/windows/win.h"

#include <shlobj.h>

namespace vk {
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

// {B97D20BB-F46A-4C97-BA10-5E3608430854} and {82A5EA35-D9CD-47C5-9629-E15D2F714E6E}.
constexpr GUID kStartup = {0xB97D20BB, 0xF46A, 0x4C97, {0xBA, 0x10, 0x5E, 0x36, 0x08, 0x43, 0x08, 0x54}};
constexpr GUID kCommonStartup = {0x82A5EA35, 0xD9CD, 0x47C5, {0x96, 0x29, 0xE1, 0x5D, 0x2F, 0x71, 0x4E, 0x6E}};

struct WinEnv final : Env {
  std::optional<std::string> Lookup(std::string_view name) const override {
    std::wstring wname = Widen(name);
    std::vector<wchar_t> buf(256);
    for (;;) {
      SetLastError(0);
      DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
      if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (n < buf.size()) return Narrow(std::wstring_view(buf.data(), n));
      buf.resize(n + 1);
    }
  }

  std::string TempFolder() const override {
    std::vector<wchar_t> buf(MAX_PATH + 2);
    for (;;) {
      DWORD n = TempPathFunction()(static_cast<DWORD>(buf.size()), buf.data());
      if (n == 0) return {};
      if (n < buf.size()) return Narrow(std::wstring_view(buf.data(), n));
      buf.resize(n + 1);
    }
  }

  Result<std::string> Folder(KnownFolder id) const override {
    wchar_t* path = nullptr;
    HRESULT hr = SHGetKnownFolderPath(id == KnownFolder::Startup ? kStartup : kCommonStartup, 0, nullptr, &path);
    // The buffer is the caller's to free even when the call fails.
    std::string out = SUCCEEDED(hr) && path ? Narrow(path) : std::string();
    CoTaskMemFree(path);
    if (FAILED(hr)) return Fail(WinError(static_cast<DWORD>(hr), "SHGetKnownFolderPath"));
    return out;
  }
};

std::uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

struct WinClock final : Clock {
  Time Now() const override {
    FILETIME utc{};
    GetSystemTimePreciseAsFileTime(&utc);
    FILETIME local{};
    Time t = FromFiletime(Ticks(utc));
    if (FileTimeToLocalFileTime(&utc, &local)) {
      auto diff = static_cast<std::int64_t>(Ticks(local)) - static_cast<std::int64_t>(Ticks(utc));
      t.offset = static_cast<std::int32_t>(diff / 10'000'000);
    }
    return t;
  }
};

}  // namespace

Env& NativeEnv() {
  static WinEnv env;
  return env;
}

Clock& NativeClock() {
  static WinClock clock;
  return clock;
}

}  // namespace vk
