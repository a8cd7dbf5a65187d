#include "platform/files.h"

#include <filesystem>
#include <utility>

#include "base/paths.h"
#include "platform/walk_engine.h"

namespace vk {
namespace {

// A walk built on Files::List, for doubles: whatever their listing does
// (failures, delays, counts) reaches the walk too.
struct ListReader {
  struct Raw {
    bool dir, link, regular, readonly, cloud, hidden;
    std::uint32_t links;
    std::uint64_t size, allocated;
    Time mtime;
    FileId id;
  };
  struct Dir {};
  Files& files;

  bool Open(Dir&, Dir*, std::string_view, const std::string&, Error&) { return true; }
  template <class Each>
  bool Read(Dir&, const std::string& path, Each&& each, Error& err) {
    auto entries = files.List(path);
    if (!entries) {
      err = entries.error();
      return false;
    }
    for (const auto& e : *entries)
      if (!each(
              e.name,
              Raw{e.dir, e.link, e.regular, e.readonly, e.cloud, e.hidden, e.links, e.size, e.allocated, e.mtime, e.id},
              0))
        break;
    return true;
  }
  void Close(Dir&) {}
  bool IsDir(const Raw& raw) const { return raw.dir; }
  void Fill(FileInfo& info, const Raw& raw) const {
    info.dir = raw.dir;
    info.link = raw.link;
    info.regular = raw.regular;
    info.readonly = raw.readonly;
    info.cloud = raw.cloud;
    info.hidden = raw.hidden;
    info.links = raw.links;
    info.size = raw.size;
    info.allocated = raw.allocated;
    info.mtime = raw.mtime;
    info.id = raw.id;
  }
  Error EntryError(int, const std::string& path) const { return Error{"lstat " + path + ": unreadable"}; }
};

}  // namespace

Result<FileInfo> Files::Stat(const std::string& path) { return Lstat(path); }

Result<std::string> Files::ReadFileUpTo(const std::string& path, std::size_t max_bytes) {
  std::string all = TRY(ReadFile(path));
  if (all.size() > max_bytes) all.resize(max_bytes);
  return all;
}

namespace {

struct HeldBytes final : FileReader {
  std::string bytes;
  explicit HeldBytes(std::string b) : bytes(std::move(b)) {}
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buf) override {
    if (offset >= bytes.size()) return std::size_t{0};
    return bytes.copy(buf.data(), buf.size(), static_cast<std::size_t>(offset));
  }
};

}  // namespace

Result<std::unique_ptr<FileReader>> Files::OpenRead(const std::string& path) {
  return std::unique_ptr<FileReader>(std::make_unique<HeldBytes>(TRY(ReadFile(path))));
}

Result<std::string> Files::RealPath(const std::string&) { return Fail("not supported", kErrNotSupported); }

Result<FileId> Files::Identity(const std::string&) { return Fail("not supported", kErrNotSupported); }

Result<FileInfo> Files::Figures(const std::string& path) { return Lstat(path); }

Status Files::RemoveAll(const std::string& path) {
  auto info = Lstat(path);
  if (!info) return NotFound(info.error()) ? Status() : Fail(info.error());
  if (info->dir) {
    auto entries = List(path);
    if (!entries) return Fail(entries.error());
    Status first;
    for (const auto& e : *entries) {
      // A link (or on Linux a folder mounted here) goes as an entry, never entered.
      std::string child = path::Join({path, e.name});
      Status removed = e.link ? Remove(child) : RemoveAll(child);
      if (!removed && first) first = removed;
    }
    if (!first) return first;
  }
  auto removed = Remove(path);
  if (!removed && !NotFound(removed.error())) return removed;
  return {};
}

Status Files::SaveFile(const std::string& path, std::string_view data) {
  std::string tmp = path + ".tmp";
  TRY_STATUS(WriteFile(tmp, data));
  return Rename(tmp, path);
}

bool ContentMatch::Feed(std::string_view whole, std::string_view part) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (!cut && (i >= whole.size() || part[i] != whole[i])) cut = true;
    if (cut && part[i] != 0) return false;
  }
  return true;
}

Result<bool> Files::HoldsContent(const std::string& whole, const std::string& part) {
  std::string x = TRY(ReadFile(whole));
  std::string y = TRY(ReadFile(part));
  return ContentMatch{}.Feed(x, y);
}

Status Files::ProtectFolder(const std::string&) { return {}; }

Result<std::unique_ptr<FileLock>> Files::TryMachineLock(const std::string& name) {
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return Fail("no temp folder for the lock: " + ec.message());
  return TryLock(path::Join({tmp.string(), name + ".lock"}));
}

Status Files::Walk(const std::string& dir, WalkOrder order, const WalkFn& fn) {
  ListReader r{*this};
  return walk_engine::Walk(r, dir, order, fn);
}

void JoinName(std::string& dir, std::string_view name) {
  if (!dir.empty() && !path::IsSeparator(dir.back())) dir += path::kSeparator;
  dir += name;
}

}  // namespace vk
