// The Recycle Bin on Linux: the user's freedesktop Trash. An item is an entry
// of Trash/files; its description is Trash/info/<name>.trashinfo.
#include "base/paths.h"
#include "cleanup/cleanup.h"
#include "platform/env.h"
#include "platform/files.h"

namespace vk::cleanup {
namespace {

constexpr std::uint32_t kEFail = 0x80004005;

// The Windows code an error carries, as an HRESULT.
std::uint32_t hresult(const Error& e) { return e.code && e.code <= 0xFFFF ? 0x80070000u | e.code : kEFail; }

// Logical bytes of a trashed item, links not followed.
std::uint64_t item_bytes(Files& files, const std::string& path, const FileInfo& info) {
  if (info.regular) return info.size;
  if (!info.dir) return 0;
  std::uint64_t total = 0;
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    (void)files.scan(dir, [&](const FileInfo& e) {
      if (e.dir) pending.push_back(path::join({dir, e.name}));
      else if (e.regular) total += e.size;
    });
  }
  return total;
}

struct Trash final : RecycleBin {
  Files& files;
  std::string root;  // empty when there is no home to hold one

  Trash(Files& f, std::string r) : files(f), root(std::move(r)) {}

  std::uint32_t SHQueryRecycleBin(shQueryRBInfo& info) override {
    info.i64Size = 0;
    info.i64NumItems = 0;
    if (root.empty()) return 0;
    std::string dir = path::join({root, "files"});
    auto entries = files.list(dir);
    if (!entries) return not_found(entries.error()) ? 0 : hresult(entries.error());
    for (const auto& e : *entries) {
      info.i64Size += static_cast<std::int64_t>(item_bytes(files, path::join({dir, e.name}), e));
      ++info.i64NumItems;
    }
    return 0;
  }

  // Each item goes before its description, so a description is only lost
  // with its item; descriptions left without an item go too.
  std::uint32_t SHEmptyRecycleBin(std::uint32_t) override {
    if (root.empty()) return 0;
    std::string items = path::join({root, "files"});
    std::string infos = path::join({root, "info"});
    std::uint32_t result = 0;
    auto entries = files.list(items);
    if (!entries && !not_found(entries.error())) return hresult(entries.error());
    if (entries) {
      for (const auto& e : *entries) {
        if (auto r = files.remove_all(path::join({items, e.name})); !r && !result) result = hresult(r.error());
      }
    }
    if (auto described = files.list(infos)) {
      constexpr std::string_view kSuffix = ".trashinfo";
      for (const auto& e : *described) {
        if (!e.name.ends_with(kSuffix)) continue;
        std::string item = path::join({items, e.name.substr(0, e.name.size() - kSuffix.size())});
        if (exists(files, item)) continue;
        if (auto r = files.remove(path::join({infos, e.name})); !r && !result) result = hresult(r.error());
      }
    }
    return result;
  }
};

}  // namespace

std::unique_ptr<RecycleBin> NativeRecycleBin(const Sys& sys) {
  const Env& env = *sys.env;
  std::string data = env.get("XDG_DATA_HOME");
  if (!path::is_abs(data)) {
    std::string home = env.get("HOME");
    data = path::is_abs(home) ? path::join({home, ".local", "share"}) : std::string();
  }
  return std::make_unique<Trash>(*sys.files, data.empty() ? data : path::join({data, "Trash"}));
}

}  // namespace vk::cleanup
