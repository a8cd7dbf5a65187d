// Volumes on Linux: a volume is named by the mount point of the file system
// that holds a path, and is its own root; what the kind of a drive, its file
// system and its free space would be is Windows' alone. Links are symbolic links.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "platform/posix/posix_error.h"
#include "platform/registry.h"
#include "platform/volumes.h"

namespace vk {
namespace {

// A mount point as mountinfo writes it: blanks, tabs, new lines and
// backslashes as three octal digits after a backslash.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto octal = [&](std::size_t k) { return i + k < s.size() && s[i + k] >= '0' && s[i + k] <= '7'; };
    if (s[i] == '\\' && octal(1) && octal(2) && octal(3)) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string> MountPoints() {
  std::vector<std::string> out;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount;
    if (fields >> id >> parent >> device >> root >> mount) out.push_back(Unescape(mount));
  }
  return out;
}

// The deepest mount point that holds the path, read from its words alone:
// a link on the way is not followed.
std::string MountOf(const std::string& p) {
  if (!path::IsAbs(p)) return {};
  const std::string clean = path::Clean(p);
  std::string best;
  for (const auto& m : MountPoints()) {
    bool holds = m == "/" || clean == m || (clean.starts_with(m) && clean[m.size()] == '/');
    if (holds && m.size() >= best.size()) best = m;
  }
  return best;
}

struct PosixVolumes final : Volumes {
  std::string VolumeName(const std::string& p) override { return MountOf(p); }
  std::string Root(const std::string& volume) override {
    std::string m = MountOf(volume);
    return !m.empty() && m == path::Clean(volume) ? m : std::string();
  }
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
