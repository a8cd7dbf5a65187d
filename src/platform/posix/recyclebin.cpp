// The Recycle Bin on Linux: the user's freedesktop Trash. An item is an entry
// of Trash/files; its description is Trash/info/<name>.trashinfo.
#include "platform/recyclebin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/paths.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/trash.h"

namespace vk {
namespace {

constexpr std::uint32_t kEFail = 0x80004005;

// The Windows code an error carries, as an HRESULT.
std::uint32_t Hresult(const Error& e) { return e.code && e.code <= 0xFFFF ? 0x80070000u | e.code : kEFail; }

// Logical bytes of a trashed item, links not followed.
std::uint64_t ItemBytes(Files& files, const std::string& path, const FileInfo& info) {
  if (info.regular) return info.size;
  if (!info.dir) return 0;
  std::uint64_t total = 0;
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    (void)files.Scan(dir, [&](const FileInfo& e) {
      if (e.dir)
        pending.push_back(path::Join({dir, e.name}));
      else if (e.regular)
        total += e.size;
    });
  }
  return total;
}

// The device of the path, or of the nearest folder above it that is there.
std::uint64_t DeviceOf(std::string p) {
  for (struct stat st{};; p = path::Dir(p)) {
    if (::lstat(p.c_str(), &st) == 0) return st.st_dev;
    if (path::Dir(p) == p) return 0;
  }
}

// The top folder of the file system that holds `file`, found by device.
std::string TopOf(const std::string& file, std::uint64_t device) {
  std::string top = path::Dir(file);
  for (struct stat st{}; path::Dir(top) != top; top = path::Dir(top))
    if (::lstat(path::Dir(top).c_str(), &st) != 0 || st.st_dev != device) break;
  return top;
}

// A shared trash folder that any user could have swapped for a link is not trusted.
bool SharedTrashUsable(const std::string& top) {
  struct stat st {};
  return ::lstat(path::Join({top, ".Trash"}).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

std::string LocalNow() {
  std::time_t now = std::time(nullptr);
  struct tm local {};
  char text[32] = "";
  if (::localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Writes the record under a name no other item holds, created exclusively so
// that two trashing at once never share one; answers that name.
Result<std::string> Reserve(const std::string& dir, const std::string& name, const std::string& info) {
  for (int n = 1;; ++n) {
    std::string item = trash::NameFor(name, n);
    const std::string record = path::Join({dir, "info", item + ".trashinfo"});
    int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(PosixError(errno, "open", record));
    }
    struct stat st {};
    bool taken = ::lstat(path::Join({dir, "files", item}).c_str(), &st) == 0;  // an item whose record was lost
    bool written = !taken && ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
    int err = errno;
    ::close(fd);
    if (written) return item;
    ::unlink(record.c_str());
    if (!taken) return Fail(PosixError(err, "write", record));
  }
}

struct Trash final : RecycleBin {
  Files& files;
  std::string root;  // empty when there is no home to hold one

  Trash(Files& f, std::string r) : files(f), root(std::move(r)) {}

  std::uint32_t SHQueryRecycleBin(ShQueryRbInfo& info) override {
    info.i64_size = 0;
    info.i64_num_items = 0;
    if (root.empty()) return 0;
    std::string dir = path::Join({root, "files"});
    auto entries = files.List(dir);
    if (!entries) return NotFound(entries.error()) ? 0 : Hresult(entries.error());
    for (const auto& e : *entries) {
      info.i64_size += static_cast<std::int64_t>(ItemBytes(files, path::Join({dir, e.name}), e));
      ++info.i64_num_items;
    }
    return 0;
  }

  // Each item goes before its description, so a description is only lost
  // with its item; descriptions left without an item go too.
  std::uint32_t SHEmptyRecycleBin(std::uint32_t) override {
    if (root.empty()) return 0;
    std::string items = path::Join({root, "files"});
    std::string infos = path::Join({root, "info"});
    std::uint32_t result = 0;
    auto entries = files.List(items);
    if (!entries && !NotFound(entries.error())) return Hresult(entries.error());
    if (entries) {
      for (const auto& e : *entries) {
        if (auto r = files.RemoveAll(path::Join({items, e.name})); !r && !result) result = Hresult(r.error());
      }
    }
    if (auto described = files.List(infos)) {
      constexpr std::string_view kSuffix = ".trashinfo";
      for (const auto& e : *described) {
        if (!e.name.ends_with(kSuffix)) continue;
        std::string item = path::Join({items, e.name.substr(0, e.name.size() - kSuffix.size())});
        if (Exists(files, item)) continue;
        if (auto r = files.Remove(path::Join({infos, e.name})); !r && !result) result = Hresult(r.error());
      }
    }
    return result;
  }

  Status Recycle(const std::string& path) override {
    const std::string file = path::Clean(path);
    if (!path::IsAbs(file)) return Fail("trash " + path + ": not a full path");
    if (root.empty()) return Fail("trash: there is no home folder to hold one");
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return Fail(PosixError(errno, "lstat", file));
    const std::string top = TopOf(file, st.st_dev);
    const trash::Place place = trash::Choose(st.st_dev, DeviceOf(root), root, top,
                                             static_cast<std::uint32_t>(::getuid()), SharedTrashUsable(top));
    for (const char* sub : {"files", "info"}) TRY_STATUS(files.MakeDirs(path::Join({place.dir, sub})));
    std::string named = file;
    if (!place.path_prefix.empty()) {
      named.erase(0, place.path_prefix.size());
      while (named.starts_with('/')) named.erase(0, 1);
    }
    const std::string item = TRY(Reserve(place.dir, path::Base(file), trash::Info(named, LocalNow())));
    const std::string to = path::Join({place.dir, "files", item});
    // A rename, never a copy: across file systems it fails, and the file stays.
    if (::rename(file.c_str(), to.c_str()) != 0) {
      int err = errno;
      ::unlink(path::Join({place.dir, "info", item + ".trashinfo"}).c_str());
      return Fail(PosixError(err, "rename", file + " " + to));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<RecycleBin> RecycleBinFor(const Env& env, Files& files) {
  std::string data = env.Get("XDG_DATA_HOME");
  if (!path::IsAbs(data)) {
    std::string home = env.Get("HOME");
    data = path::IsAbs(home) ? path::Join({home, ".local", "share"}) : std::string();
  }
  return std::make_unique<Trash>(files, data.empty() ? data : path::Join({data, "Trash"}));
}

// The environment is read once, at the first use.
RecycleBin& NativeRecycleBin() {
  static const std::unique_ptr<RecycleBin> kBin = RecycleBinFor(NativeEnv(), NativeFiles());
  return *kBin;
}

}  // namespace vk
