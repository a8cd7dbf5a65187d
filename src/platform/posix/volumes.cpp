// Volumes on Linux: there are no drive letters, so no path names a volume and
// the mover has nowhere to move to; links are symbolic links.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_error.h"
#include "platform/registry.h"
#include "platform/volumes.h"

namespace vk {
namespace {

struct PosixVolumes final : Volumes {
  std::string VolumeName(const std::string&) override { return {}; }
  std::string Root(const std::string&) override { return {}; }
  DriveType TypeOf(const std::string&) override { return DriveType::NoRootDir; }
  Result<std::string> FileSystem(const std::string&) override { return Fail(reg::kNoRegistry); }
  Result<std::uint64_t> FreeBytes(const std::string&) override { return Fail(reg::kNoRegistry); }
  Result<std::uint64_t> DeviceOf(const std::string& p) override {
    struct stat at {};
    if (::stat(p.c_str(), &at) != 0) return Fail(PosixError(errno, "stat", p));
    return static_cast<std::uint64_t>(at.st_dev);
  }
  Result<std::string> ReadLink(const std::string& p) override {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0) return Fail(PosixError(errno, "readlink", p));
    buf.resize(static_cast<std::size_t>(n));
    return buf;
  }
  Status MakeLink(const std::string& link, const std::string& target) override {
    if (::symlink(target.c_str(), link.c_str()) != 0) return Fail(PosixError(errno, "symlink", link));
    return {};
  }
};

}  // namespace

Volumes& NativeVolumes() {
  static PosixVolumes v;
  return v;
}

}  // namespace vk
