// The Recycle Bin on Linux: the user's freedesktop Trash. An item is an entry
// of Trash/files; its description is Trash/info/<name>.trashinfo.
#include "platform/recyclebin.h"
#include "base/paths.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/native.h"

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
