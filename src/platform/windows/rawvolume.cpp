// Raw volumes through Win32: an NTFS drive opened for reading as "\\.\C:"
// (administrator rights) or an image file of one. Nothing is ever opened for
// writing.
#include <algorithm>
#include <optional>

#include "base/text.h"
#include "platform/rawvolume.h"
#include "platform/windows/win.h"

#include <winioctl.h>

namespace vk {
namespace {

constexpr std::uint32_t kImageSector = 512;
// ReadFile counts in DWORDs; a gibibyte is whole sectors of any size a drive reports.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// The drive letter of "\\.\X:", upper case; nothing else names a drive here.
std::optional<char> DriveLetter(const std::string& path) {
  if (path.size() != 6 || !path.starts_with("\\\\.\\") || path[5] != ':') return std::nullopt;
  char c = path[4];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c;
}

class WinRawVolume final : public RawVolume {
 public:
  // `drive` is "C:" for a drive, empty for an image file.
  WinRawVolume(Handle h, std::uint32_t sector, std::uint64_t size, std::string path, std::string drive)
      : h_(std::move(h)), sector_(sector), size_(size), path_(std::move(path)), drive_(std::move(drive)) {}

  std::uint32_t SectorSize() const override { return sector_; }
  std::uint64_t Size() const override { return size_; }

  Status Read(std::uint64_t offset, std::span<std::byte> out) override {
    if (offset % sector_ != 0 || out.size() % sector_ != 0) return Fail("a read must be whole sectors");
    if (offset > size_ || out.size() > size_ - offset) return Fail("a read past the end of the volume");
    std::size_t done = 0;
    while (done < out.size()) {
      // The offset travels with each call, so reads never share a file pointer.
      std::uint64_t at = offset + done;
      OVERLAPPED ov{};
      ov.Offset = static_cast<DWORD>(at);
      ov.OffsetHigh = static_cast<DWORD>(at >> 32);
      auto chunk = static_cast<DWORD>(std::min(out.size() - done, kMaxChunk));
      DWORD n = 0;
      if (!::ReadFile(h_.h, out.data() + done, chunk, &n, &ov)) {
        DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF) return Fail("a read past the end of the volume");
        return Fail(WinError(err, "read", path_));
      }
      if (n == 0) return Fail("a read past the end of the volume");
      done += n;
    }
    return {};
  }

  Result<std::uint64_t> JournalPosition() override {
    if (drive_.empty()) return Fail("an image keeps no change journal");
    USN_JOURNAL_DATA data{};
    DWORD got = 0;
    if (!DeviceIoControl(h_.h, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof data, &got, nullptr)) {
      DWORD err = GetLastError();
      if (err == ERROR_JOURNAL_NOT_ACTIVE || err == ERROR_JOURNAL_DELETE_IN_PROGRESS)
        return Fail(Strf("%s keeps no change journal: it is switched off", drive_.c_str()), err);
      return Fail(WinError(err, "read the change journal of", drive_));
    }
    if (got < sizeof data) return Fail(Strf("%s answered no change journal position", drive_.c_str()));
    return static_cast<std::uint64_t>(data.NextUsn);
  }

 private:
  Handle h_;
  std::uint32_t sector_;
  std::uint64_t size_;
  std::string path_;
  std::string drive_;
};

Result<std::unique_ptr<RawVolume>> OpenDrive(char letter) {
  std::string drive{letter, ':'};
  std::string path = "\\\\.\\" + drive;
  Handle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) {
    DWORD err = GetLastError();
    if (err == ERROR_ACCESS_DENIED)
      return Fail(Strf("reading the drive %s needs administrator rights", path.c_str()), err);
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
      return Fail(Strf("there is no drive %s", drive.c_str()), err);
    return Fail(WinError(err, "open", path));
  }
  NTFS_VOLUME_DATA_BUFFER ntfs{};
  DWORD got = 0;
  if (!DeviceIoControl(h.h, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &ntfs, sizeof ntfs, &got, nullptr)) {
    DWORD err = GetLastError();
    return Fail(Strf("%s is not an NTFS volume", drive.c_str()), err);
  }
  if (got < sizeof ntfs) return Fail(Strf("%s is not an NTFS volume", drive.c_str()));
  // Reads must be whole sectors, so a sector size that is not a power of two cannot be read at all.
  std::uint32_t sector = ntfs.BytesPerSector;
  if (sector == 0 || (sector & (sector - 1)) != 0 || ntfs.NumberSectors.QuadPart <= 0)
    return Fail(Strf("%s reports no usable geometry", drive.c_str()));
  auto size = static_cast<std::uint64_t>(ntfs.NumberSectors.QuadPart) * sector;
  return std::make_unique<WinRawVolume>(std::move(h), sector, size, path, drive);
}

Result<std::unique_ptr<RawVolume>> OpenImage(const std::string& path) {
  Handle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return Fail(WinError(GetLastError(), "open", path));
  // A pipe or a console device opens as well, yet has no bytes to read at offsets.
  if (GetFileType(h.h) != FILE_TYPE_DISK) return Fail(Strf("%s is not an image file", path.c_str()));
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(h.h, &bytes)) return Fail(WinError(GetLastError(), "size", path));
  // A partial last sector cannot be read whole, so it does not count.
  auto size = static_cast<std::uint64_t>(bytes.QuadPart) / kImageSector * kImageSector;
  return std::make_unique<WinRawVolume>(std::move(h), kImageSector, size, path, std::string());
}

struct WinRawVolumes final : RawVolumes {
  Result<std::unique_ptr<RawVolume>> Open(const std::string& path) override {
    if (auto letter = DriveLetter(path)) return OpenDrive(*letter);
    return OpenImage(path);
  }
};

}  // namespace

RawVolumes& NativeRawVolumes() {
  static WinRawVolumes v;
  return v;
}

}  // namespace vk
