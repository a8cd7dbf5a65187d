// Volumes and links through Win32: drive type, file system, free space, and
// the reparse data of junctions and symbolic links.
#include <cstring>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "platform/volumes.h"
#include "platform/windows/win.h"

#include <winioctl.h>

namespace vk {
namespace {

Error SystemError(DWORD code) { return Error{WinMessage(code), code}; }

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

struct WinVolumes final : Volumes {
  std::string VolumeName(const std::string& p) override { return winpath::VolumeName(p); }

  std::string Root(const std::string& volume) override { return volume.empty() ? std::string() : volume + "\\"; }

  DriveType TypeOf(const std::string& root) override {
    return static_cast<DriveType>(GetDriveTypeW(Widen(root).c_str()));
  }

  Result<std::string> FileSystem(const std::string& root) override {
    wchar_t fs[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(Widen(root).c_str(), nullptr, 0, nullptr, nullptr, nullptr, fs, MAX_PATH + 1))
      return Fail(SystemError(GetLastError()));
    return Narrow(fs);
  }

  Result<std::uint64_t> FreeBytes(const std::string& root) override {
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(Widen(root).c_str(), &available, &total, &free)) return Fail(SystemError(GetLastError()));
    return free.QuadPart;
  }

  Result<std::uint64_t> DeviceOf(const std::string& p) override {
    Handle h(CreateFileW(Widen(p).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "stat", p));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.h, &info)) return Fail(WinError(GetLastError(), "stat", p));
    return info.dwVolumeSerialNumber;
  }

  // The substitute name of the reparse data: the target the system follows.
  Result<std::string> ReadLink(const std::string& p) override {
    Handle h(CreateFileW(Widen(p).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "readlink", p));
    std::vector<std::uint8_t> buf(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!DeviceIoControl(h.h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(), static_cast<DWORD>(buf.size()), &got,
                         nullptr))
      return Fail(WinError(GetLastError(), "readlink", p));
    if (got < 8) return Fail(WinError(ERROR_INVALID_REPARSE_DATA, "readlink", p));
    std::uint32_t tag;
    std::memcpy(&tag, buf.data(), 4);
    std::size_t names;  // where the path buffer starts
    if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
      names = 16;
    } else if (tag == IO_REPARSE_TAG_SYMLINK) {
      names = 20;  // after the flags
    } else {
      return Fail(WinError(ERROR_NOT_A_REPARSE_POINT, "readlink", p));
    }
    if (got < names) return Fail(WinError(ERROR_INVALID_REPARSE_DATA, "readlink", p));
    std::size_t offset = Get16(buf, 8), length = Get16(buf, 10);
    if (names + offset + length > got || length % 2) return Fail(WinError(ERROR_INVALID_REPARSE_DATA, "readlink", p));
    std::wstring target(length / 2, L'\0');
    std::memcpy(target.data(), buf.data() + names + offset, length);
    return Narrow(target);
  }

  // A mount-point reparse buffer on a new empty folder, as the system's own
  // junctions are: the NT form of the target as the substitute name, the
  // plain form as the print name. No shell comes near the names.
  Status MakeLink(const std::string& link, const std::string& target) override {
    std::wstring wlink = Widen(link);
    if (!CreateDirectoryW(wlink.c_str(), nullptr)) return Fail(WinError(GetLastError(), "mkdir", link));
    Status made = SetMountPoint(wlink, link, Widen(target));
    if (!made) RemoveDirectoryW(wlink.c_str());
    return made;
  }

 private:
  static Status SetMountPoint(const std::wstring& wlink, const std::string& link, const std::wstring& print) {
    Handle h(CreateFileW(wlink.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "link", link));
    std::wstring substitute = L"\\??\\" + print;
    std::size_t sub_bytes = substitute.size() * sizeof(wchar_t), print_bytes = print.size() * sizeof(wchar_t);
    std::size_t names = sub_bytes + sizeof(wchar_t) + print_bytes + sizeof(wchar_t);
    if (16 + names > MAXIMUM_REPARSE_DATA_BUFFER_SIZE) return Fail(WinError(ERROR_FILENAME_EXCED_RANGE, "link", link));
    std::vector<std::uint8_t> buf(16 + names, 0);
    std::uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buf.data(), &tag, 4);
    Put16(buf, 4, static_cast<std::uint16_t>(buf.size() - 8));  // the data after the header
    Put16(buf, 8, 0);
    Put16(buf, 10, static_cast<std::uint16_t>(sub_bytes));
    Put16(buf, 12, static_cast<std::uint16_t>(sub_bytes + sizeof(wchar_t)));
    Put16(buf, 14, static_cast<std::uint16_t>(print_bytes));
    std::memcpy(buf.data() + 16, substitute.data(), sub_bytes);
    std::memcpy(buf.data() + 16 + sub_bytes + sizeof(wchar_t), print.data(), print_bytes);
    DWORD out = 0;
    if (!DeviceIoControl(h.h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &out,
                         nullptr))
      return Fail(WinError(GetLastError(), "link", link));
    return {};
  }
};

}  // namespace

Volumes& NativeVolumes() {
  static WinVolumes v;
  return v;
}

}  // namespace vk
