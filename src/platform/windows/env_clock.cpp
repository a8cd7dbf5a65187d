#include <vector>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/native.h"
#include "platform/windows/win.h"

namespace vk {
namespace {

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
