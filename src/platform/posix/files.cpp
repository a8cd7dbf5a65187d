#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/posix/posix_error.h"
#include "platform/walk_engine.h"

namespace vk {
namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct Dir {
  DIR* d = nullptr;
  explicit Dir(DIR* p) : d(p) {}
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (d) ::closedir(d);
  }
};

// What a walk keeps of one entry's stat until it hands the entry over.
struct Raw {
  mode_t mode;
  std::uint32_t links;
  std::uint64_t size;
  std::uint64_t allocated;
  std::int64_t mtime_ns;
  std::uint64_t dev;
  std::uint64_t ino;
};

Raw RawOf(const struct stat& st) {
  return Raw{st.st_mode,
             static_cast<std::uint32_t>(st.st_nlink),
             static_cast<std::uint64_t>(st.st_size),
             static_cast<std::uint64_t>(st.st_blocks) * 512,
             static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
             static_cast<std::uint64_t>(st.st_dev),
             static_cast<std::uint64_t>(st.st_ino)};
}

// `mount`: the root of another file system listed in a folder, never entered.
// Every caller names the entry first, so its name tells whether it is hidden.
void Fill(FileInfo& info, const Raw& raw, bool mount) {
  info.hidden = info.name.starts_with('.');
  info.link = S_ISLNK(raw.mode) || mount;
  info.dir = !info.link && S_ISDIR(raw.mode);
  info.regular = !info.link && S_ISREG(raw.mode);
  info.readonly = (raw.mode & S_IWUSR) == 0;
  info.size = info.regular ? raw.size : 0;
  info.allocated = info.regular ? raw.allocated : 0;
  info.mtime = Time::FromUnixNanos(raw.mtime_ns);
  info.id = FileId{raw.dev, raw.ino};
  info.links = raw.links;
}

void Fill(FileInfo& info, const struct stat& st) { Fill(info, RawOf(st), false); }

// The walk's system calls: a folder is opened relative to its parent's open
// handle and read with getdents64 into one buffer per walk; each entry is
// looked up with fstatat relative to the folder. Every folder of a walk lies
// on its root's device, since a mount point is never entered, so an entry on
// another device is one.
struct WalkReader {
  using Raw = vk::Raw;
  struct Dir {
    int fd = -1;
  };
  std::vector<char> buf = std::vector<char>(std::size_t{64} * 1024);
  std::uint64_t dev = 0;

  bool Open(Dir& d, Dir* parent, std::string_view name, const std::string& path, Error& err) {
    if (!parent)
      d.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (parent->fd >= 0)
      // The walk hands names over NUL-terminated.
      // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage)
      d.fd = ::openat(parent->fd, name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    else
      d.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (d.fd < 0 || (!parent && ::fstat(d.fd, &st) != 0)) {
      err = PosixError(errno, "open", path);
      return false;
    }
    if (!parent) dev = st.st_dev;
    return true;
  }

  template <class Each>
  bool Read(Dir& d, const std::string& path, Each&& each, Error& err) {
    for (;;) {
      ssize_t n = ::getdents64(d.fd, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        err = PosixError(errno, "readdirent", path);
        return false;
      }
      if (n == 0) return true;
      for (ssize_t off = 0; off < n;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buf.data() + off);
        off += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct stat st {};
        bool ok = ::fstatat(d.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!each(std::string_view(name), ok ? RawOf(st) : Raw{}, ok ? 0 : errno)) return true;
      }
    }
  }

  void Close(Dir& d) {
    if (d.fd >= 0) ::close(d.fd);
    d.fd = -1;
  }
  bool IsDir(const Raw& raw) const { return S_ISDIR(raw.mode) && raw.dev == dev; }
  void Fill(FileInfo& info, const Raw& raw) const { vk::Fill(info, raw, raw.dev != dev); }
  Error EntryError(int code, const std::string& path) const { return PosixError(code, "lstat", path); }
};

// Linux cannot stop a held folder being renamed; the open folder only
// proves that it was a real folder when the walk entered it.
struct DirHold final : FolderHold {
  Fd fd;
  explicit DirHold(int f) : fd(f) {}
};

struct FlockHold final : FileLock {
  Fd fd;
  explicit FlockHold(int f) : fd(f) {}
};

Status WriteAll(int fd, std::string_view data, const std::string& p) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PosixError(errno, "write", p));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Reads up to the buffer's size, fewer only at the end of the file.
Result<std::size_t> ReadFull(int fd, char* buf, std::size_t size, const std::string& p) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, buf + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PosixError(errno, "read", p));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Creates or truncates the file and writes it whole; with `flush`, on to the disk.
Status Write(const std::string& p, std::string_view data, bool flush) {
  Fd f(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (f.fd < 0) return Fail(PosixError(errno, "open", p));
  TRY_STATUS(WriteAll(f.fd, data, p));
  if (flush && ::fsync(f.fd) != 0) return Fail(PosixError(errno, "flush", p));
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) return Fail(PosixError(errno, "close", p));
  return {};
}

// A listed entry that is the root of a mount (a bind mount of a folder on the
// same file system included) is a link, never a folder to enter. Kernels
// that do not tell mount roots apart fall back to comparing devices.
void Fill(FileInfo& info, const struct statx& sx, dev_t folder_dev) {
  dev_t dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  bool mount = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ? (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                                                : dev != folder_dev;
  Fill(info,
       Raw{sx.stx_mode, sx.stx_nlink, sx.stx_size, sx.stx_blocks * 512,
           sx.stx_mtime.tv_sec * 1'000'000'000 + sx.stx_mtime.tv_nsec, static_cast<std::uint64_t>(dev), sx.stx_ino},
       mount);
}

struct FdReader final : FileReader {
  Fd fd;
  std::string path;
  FdReader(int f, std::string p) : fd(f), path(std::move(p)) {}
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buf) override {
    std::size_t got = 0;
    while (got < buf.size()) {
      ssize_t n = ::pread(fd.fd, buf.data() + got, buf.size() - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(PosixError(errno, "read", path));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }
};

struct PosixFiles final : Files {
  Result<FileInfo> Lstat(const std::string& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Fail(PosixError(errno, "lstat", path));
    FileInfo info;
    info.name = path::Base(path);
    Fill(info, st);
    return info;
  }

  Result<FileId> Identity(const std::string& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Fail(PosixError(errno, "lstat", path));
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  Status Scan(const std::string& dir, const std::function<void(const FileInfo&)>& fn) override {
    Dir d(::opendir(dir.c_str()));
    if (!d.d) return Fail(PosixError(errno, "open", dir));
    int dfd = ::dirfd(d.d);
    struct stat self {};
    if (::fstat(dfd, &self) != 0) return Fail(PosixError(errno, "open", dir));
    FileInfo info;
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(d.d);
      if (!e) {
        if (errno != 0) return Fail(PosixError(errno, "readdirent", dir));
        break;
      }
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      struct statx sx {};
      // An entry that vanished between the read and the stat is left out.
      if (::statx(dfd, n, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                  STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_NLINK | STATX_BLOCKS,
                  &sx) != 0)
        continue;
      info.name.assign(n);
      Fill(info, sx, self.st_dev);
      fn(info);
    }
    return {};
  }

  Result<std::vector<FileInfo>> List(const std::string& dir) override {
    std::vector<FileInfo> out;
    TRY_STATUS(Scan(dir, [&](const FileInfo& i) { out.push_back(i); }));
    std::sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    return out;
  }

  Status MakeDirs(const std::string& p) override {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return {};
      return Fail(PosixError(ENOTDIR, "mkdir", p));
    }
    std::string parent = path::Dir(p);
    if (parent != p && parent != "." && parent != "/") TRY_STATUS(MakeDirs(parent));
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return Fail(PosixError(errno, "mkdir", p));
    return {};
  }

  Result<std::string> ReadFile(const std::string& p) override { return ReadFileUpTo(p, SIZE_MAX); }

  Result<std::string> ReadFileUpTo(const std::string& p, std::size_t max_bytes) override {
    Fd f(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return Fail(PosixError(errno, "open", p));
    std::string out;
    char buf[65536];
    while (out.size() < max_bytes) {
      ssize_t n = ::read(f.fd, buf, std::min(sizeof buf, max_bytes - out.size()));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(PosixError(errno, "read", p));
      }
      if (n == 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  Result<std::unique_ptr<FileReader>> OpenRead(const std::string& p) override {
    auto r = std::make_unique<FdReader>(::open(p.c_str(), O_RDONLY | O_CLOEXEC), p);
    if (r->fd.fd < 0) return Fail(PosixError(errno, "open", p));
    (void)::posix_fadvise(r->fd.fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // only a hint
    return std::unique_ptr<FileReader>(std::move(r));
  }

  Status WriteFile(const std::string& p, std::string_view data) override { return Write(p, data, false); }

  Status SaveFile(const std::string& p, std::string_view data) override {
    std::string tmp = p + ".tmp";
    TRY_STATUS(Write(tmp, data, true));
    TRY_STATUS(Rename(tmp, p));
    // The rename itself reaches the disk with its folder.
    Fd dir(::open(path::Dir(p).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) (void)::fsync(dir.fd);
    return {};
  }

  Result<bool> HoldsContent(const std::string& whole, const std::string& part) override {
    Fd fa(::open(whole.c_str(), O_RDONLY | O_CLOEXEC));
    if (fa.fd < 0) return Fail(PosixError(errno, "open", whole));
    Fd fb(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (fb.fd < 0) return Fail(PosixError(errno, "open", part));
    std::vector<char> x(1 << 20), y(1 << 20);
    ContentMatch match;
    for (;;) {
      std::size_t n = TRY(ReadFull(fa.fd, x.data(), x.size(), whole));
      std::size_t m = TRY(ReadFull(fb.fd, y.data(), y.size(), part));
      if (!match.Feed({x.data(), n}, {y.data(), m})) return false;
      if (m < y.size()) return true;
    }
  }

  Result<std::unique_ptr<FileLock>> TryLock(const std::string& p) override {
    auto held = std::make_unique<FlockHold>(::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (held->fd.fd < 0) return Fail(PosixError(errno, "open", p));
    while (::flock(held->fd.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return std::unique_ptr<FileLock>();
      return Fail(PosixError(errno, "lock", p));
    }
    return std::unique_ptr<FileLock>(std::move(held));
  }

  Result<std::unique_ptr<FileLock>> TryMachineLock(const std::string& name) override {
    // Every account must reach the same file: the system's lock folder is
    // open to all, and a file there is opened as it is (another account's
    // file cannot be created again) and never through a link.
    std::string dir = "/tmp";
    for (const char* d : {"/run/lock", "/var/lock"})
      if (struct stat st{}; ::stat(d, &st) == 0 && S_ISDIR(st.st_mode)) {
        dir = d;
        break;
      }
    const std::string p = path::Join({dir, name + ".lock"});
    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
      fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0 || errno != ENOENT) break;
      fd = ::open(p.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) (void)::fchmod(fd, 0644);                // whatever the umask, others must open it
      if (fd >= 0 || errno != EEXIST || tries == 2) break;  // made by another meanwhile: open that
    }
    if (fd < 0) return Fail(PosixError(errno, "open", p));
    auto held = std::make_unique<FlockHold>(fd);
    if (struct stat st{}; ::fstat(held->fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
      return Fail(PosixError(EINVAL, "open", p));
    while (::flock(held->fd.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return std::unique_ptr<FileLock>();
      return Fail(PosixError(errno, "lock", p));
    }
    return std::unique_ptr<FileLock>(std::move(held));
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(PosixError(errno, "rename", from + " " + to));
    return {};
  }

  Status Remove(const std::string& p) override {
    if (::unlink(p.c_str()) == 0) return {};
    int first = errno;
    if (::rmdir(p.c_str()) == 0) return {};
    // Report the error of the call that matched what the path is.
    int second = errno;
    return Fail(PosixError(second == ENOTDIR ? first : second, "remove", p));
  }

  Result<std::string> RealPath(const std::string& path) override {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return Fail(PosixError(errno, "realpath", path));
    return std::string(real.get());
  }

  Result<FileInfo> Stat(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(PosixError(errno, "stat", path));
    FileInfo info;
    info.name = path::Base(path);
    Fill(info, st);
    return info;
  }

  Status Walk(const std::string& dir, WalkOrder order, const WalkFn& fn) override {
    WalkReader r;
    return walk_engine::Walk(r, dir, order, fn);
  }

  Result<std::unique_ptr<FolderHold>> Hold(const std::string& dir) override {
    // O_NOFOLLOW refuses a final symbolic link; O_DIRECTORY anything but a folder.
    auto h = std::make_unique<DirHold>(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (h->fd.fd < 0) return Fail(PosixError(errno == ELOOP ? ENOTDIR : errno, "open", dir));
    return h;
  }
};

}  // namespace

Files& NativeFiles() {
  static PosixFiles f;
  return f;
}

}  // namespace vk
