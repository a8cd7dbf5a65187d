// Raw volumes on Linux: image files, counted in 512-byte sectors, and block
// devices, in their logical sectors.
#include "platform/rawvolume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "platform/posix/posix_error.h"

namespace vk {
namespace {

constexpr std::uint32_t kSector = 512;

class ImageVolume final : public RawVolume {
 public:
  ImageVolume(int fd, std::uint32_t sector, std::uint64_t size, std::string path)
      : fd_(fd), sector_(sector), size_(size), path_(std::move(path)) {}
  ~ImageVolume() override { ::close(fd_); }
  ImageVolume(const ImageVolume&) = delete;
  ImageVolume& operator=(const ImageVolume&) = delete;

  std::uint32_t SectorSize() const override { return sector_; }
  std::uint64_t Size() const override { return size_; }
  Status Read(std::uint64_t offset, std::span<std::byte> out) override {
    if (offset % sector_ != 0 || out.size() % sector_ != 0) return Fail("a read must be whole sectors");
    if (offset > size_ || out.size() > size_ - offset) return Fail("a read past the end of the volume");
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(PosixError(errno, "read", path_));
      if (n == 0) return Fail("a read past the end of the volume");
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
  Result<std::uint64_t> JournalPosition() override { return Fail("an image keeps no change journal"); }

 private:
  int fd_;
  std::uint32_t sector_;
  std::uint64_t size_;
  std::string path_;
};

struct PosixRawVolumes final : RawVolumes {
  Result<std::unique_ptr<RawVolume>> Open(const std::string& path) override {
    // Without O_NONBLOCK a FIFO's open waits for a writer that may never come.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(PosixError(errno, "open", path));
    auto refuse = [&](Error e) {
      ::close(fd);
      return Fail(std::move(e));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(PosixError(errno, "stat", path));
    std::uint32_t sector = kSector;
    std::uint64_t bytes = 0;
    if (S_ISREG(st.st_mode)) {
      bytes = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISBLK(st.st_mode)) {
      int logical = 0;
      if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || ::ioctl(fd, BLKSSZGET, &logical) != 0)
        return refuse(PosixError(errno, "size", path));
      if (logical <= 0 || (logical & (logical - 1)) != 0)
        return refuse(Error{Strf("%s reports no usable sector size", path.c_str())});
      sector = static_cast<std::uint32_t>(logical);
    } else {
      return refuse(Error{Strf("%s is neither an image file nor a block device", path.c_str())});
    }
    // Reads of a file or a disk wait as such reads do.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return refuse(PosixError(errno, "open", path));
    // A partial last sector cannot be read whole, so it does not count.
    std::uint64_t size = bytes / sector * sector;
    return std::make_unique<ImageVolume>(fd, sector, size, path);
  }
};

}  // namespace

RawVolumes& NativeRawVolumes() {
  static PosixRawVolumes v;
  return v;
}

}  // namespace vk
