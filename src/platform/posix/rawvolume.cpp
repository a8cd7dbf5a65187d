// Raw volumes on Linux: image files only (a block device would do too, but
// nothing here needs one). Images count in 512-byte sectors.
#include "platform/rawvolume.h"

#include <fcntl.h>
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
  ImageVolume(int fd, std::uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
  ~ImageVolume() override { ::close(fd_); }
  ImageVolume(const ImageVolume&) = delete;
  ImageVolume& operator=(const ImageVolume&) = delete;

  std::uint32_t SectorSize() const override { return kSector; }
  std::uint64_t Size() const override { return size_; }
  Status Read(std::uint64_t offset, std::span<std::byte> out) override {
    if (offset % kSector != 0 || out.size() % kSector != 0) return Fail("a read must be whole sectors");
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
  std::uint64_t size_;
  std::string path_;
};

struct PosixRawVolumes final : RawVolumes {
  Result<std::unique_ptr<RawVolume>> Open(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(PosixError(errno, "open", path));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return Fail(Strf("%s is not an image file", path.c_str()));
    }
    // A partial last sector cannot be read whole, so it does not count.
    auto size = static_cast<std::uint64_t>(st.st_size) / kSector * kSector;
    return std::make_unique<ImageVolume>(fd, size, path);
  }
};

}  // namespace

RawVolumes& NativeRawVolumes() {
  static PosixRawVolumes v;
  return v;
}

}  // namespace vk
