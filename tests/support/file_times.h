#pragma once
// Modification times of real files and folders, for tests of age rules.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/time.h"
#ifdef _WIN32
#include "base/text.h"
#include "platform/windows/win.h"
#endif

namespace vk::test {

inline Time RealNow() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return Time::FromUnixNanos(ns.count());
}

// Sets the last modification time to `hours` before `now`.
inline void SetAge(const std::string& path, const Time& now, double hours) {
  Time t = Time::FromUnixNanos(now.UnixNanos() - static_cast<std::int64_t>(hours * 3.6e12));
#ifdef _WIN32
  // The library cannot set a folder's time here; the handle can.
  Handle h(CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  std::uint64_t ticks = ToFiletime(t);
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  if (!h || !SetFileTime(h.h, nullptr, nullptr, &ft)) throw std::runtime_error("cannot set the time of " + path);
#else
  using namespace std::chrono;
  auto tp = file_clock::from_sys(sys_time<nanoseconds>(nanoseconds(t.UnixNanos())));
  std::filesystem::last_write_time(path, time_point_cast<std::filesystem::file_time_type::duration>(tp));
#endif
}

}  // namespace vk::test
