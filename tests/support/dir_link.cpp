#include "support/dir_link.h"

#include "base/paths.h"
#include "platform/files.h"
#include "platform/native.h"

#ifdef _WIN32
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "platform/windows/win.h"

#include <winioctl.h>
#else
#include <filesystem>
#endif

namespace vk::test {

#ifdef _WIN32
// The reparse data mklink /J writes: a mount point with the NT form of the target.
bool MakeDirLink(const std::string& target, const std::string& link) {
  (void)NativeFiles().MakeDirs(path::Dir(link));
  if (!CreateDirectoryW(Widen(link).c_str(), nullptr)) return false;
  Handle h(CreateFileW(Widen(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) {
    RemoveDirectoryW(Widen(link).c_str());
    return false;
  }
  std::wstring substitute = L"\\??\\" + Widen(target);
  std::wstring print = Widen(target);
  std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint8_t> buf(16 + names);
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(buf.data() + at, &v, 2); };
  std::uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buf.data(), &tag, 4);
  put16(4, static_cast<std::uint16_t>(buf.size() - 8));
  put16(8, 0);
  put16(10, static_cast<std::uint16_t>(substitute.size() * sizeof(wchar_t)));
  put16(12, static_cast<std::uint16_t>((substitute.size() + 1) * sizeof(wchar_t)));
  put16(14, static_cast<std::uint16_t>(print.size() * sizeof(wchar_t)));
  std::memcpy(buf.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buf.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(), (print.size() + 1) * sizeof(wchar_t));
  DWORD out = 0;
  if (DeviceIoControl(h.h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &out, nullptr))
    return true;
  h.Reset();
  RemoveDirectoryW(Widen(link).c_str());
  return false;
}
#else
bool MakeDirLink(const std::string& target, const std::string& link) {
  (void)NativeFiles().MakeDirs(path::Dir(link));
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}
#endif

}  // namespace vk::test
