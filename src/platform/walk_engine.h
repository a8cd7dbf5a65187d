#pragma once
// The walk behind Files::Walk, shared by the adapters; each supplies a Reader
// with its system calls:
//
//   struct Reader {
//     struct Raw;   // what the system said of one entry (trivially copyable)
//     struct Dir;   // an open folder
//     // Opens a folder: the root by path, following a final link as a listing
//     // would; a child never following a link, relative to its parent while
//     // the parent is held. `name` is NUL-terminated.
//     bool open(Dir& d, Dir* parent, std::string_view name, const std::string& path, Error& err);
//     // Hands every entry but "." and ".." to each(name, raw, code), code being
//     // 0 or the system error of looking the entry up; each returns false to stop.
//     bool read(Dir& d, const std::string& path, Each&& each, Error& err);
//     void close(Dir& d);  // may be called twice
//     bool is_dir(const Raw& raw) const;
//     void fill(FileInfo& info, const Raw& raw) const;  // everything but the name
//     Error entry_error(int code, const std::string& path) const;
//   };
//
// One folder is read whole before anything below it is opened. In name order
// every entry waits in the folder's list until it is sorted; otherwise only
// sub-folders wait and the rest go to the visitor as they are read. Lists are
// kept per depth and reused, so a walk allocates per depth, never per file.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace vk::walk_engine {

// Folders deeper than this give up their handle once read, so a deep tree
// cannot run the process out of handles; their children are opened by path.
inline constexpr std::size_t kHeldLevels = 32;

template <class Reader>
Status Walk(Reader& r, const std::string& root, WalkOrder order, const WalkFn& fn) {
  using Raw = typename Reader::Raw;
  struct Item {
    std::uint32_t off;
    std::uint32_t len;
    int code;
    Raw raw;
  };
  struct Level {
    typename Reader::Dir dir;
    std::string names;  // NUL-terminated names of `items`
    std::vector<Item> items;
    std::size_t next = 0;
    std::size_t parent_len = 0;  // length of the parent's path
  };
  const bool sorted = order == WalkOrder::Names;
  std::deque<Level> levels(1);  // a deque keeps references stable as it grows
  std::string path = root;
  FileInfo info;
  Error err;
  bool stop = false;

  auto visit = [&](std::string_view name, const Raw& raw, int code) {
    info.name.assign(name);
    if (code == 0) {
      r.Fill(info, raw);
      return fn(path, info, nullptr);
    }
    info.dir = info.link = info.regular = info.readonly = info.cloud = info.hidden = false;
    info.size = info.allocated = 0;
    info.mtime = Time{};
    info.id = FileId{};
    info.links = 0;
    std::size_t n = path.size();
    JoinName(path, name);
    Error e = r.EntryError(code, path);
    path.resize(n);
    return fn(path, info, &e);
  };
  // Reads the open folder of `l`, whose path is `path`.
  auto load = [&](Level& l) {
    l.names.clear();
    l.items.clear();
    l.next = 0;
    bool ok = r.Read(
        l.dir, path,
        [&](std::string_view name, const Raw& raw, int code) {
          if (sorted || (code == 0 && r.IsDir(raw))) {
            l.items.push_back(
                {static_cast<std::uint32_t>(l.names.size()), static_cast<std::uint32_t>(name.size()), code, raw});
            l.names.append(name);
            l.names.push_back('\0');
            return true;
          }
          if (visit(name, raw, code) == WalkStep::Stop) stop = true;
          return !stop;
        },
        err);
    if (ok && sorted) {
      const char* base = l.names.data();
      std::sort(l.items.begin(), l.items.end(), [base](const Item& a, const Item& b) {
        return std::string_view(base + a.off, a.len) < std::string_view(base + b.off, b.len);
      });
    }
    return ok;
  };

  if (!r.Open(levels[0].dir, nullptr, {}, path, err)) return Fail(err);
  if (!load(levels[0])) {
    r.Close(levels[0].dir);
    return Fail(err);
  }
  std::size_t depth = 0;
  while (!stop) {
    Level& l = levels[depth];
    if (l.next == l.items.size()) {
      r.Close(l.dir);
      if (depth == 0) break;
      path.resize(l.parent_len);
      --depth;
      continue;
    }
    const Item& it = l.items[l.next++];
    std::string_view name(l.names.data() + it.off, it.len);
    WalkStep step = visit(name, it.raw, it.code);
    if (step == WalkStep::Stop) break;
    if (it.code != 0 || !r.IsDir(it.raw) || step == WalkStep::SkipDir) continue;

    if (depth + 1 == levels.size()) levels.emplace_back();
    Level& c = levels[depth + 1];
    c.parent_len = path.size();
    JoinName(path, name);
    bool opened = r.Open(c.dir, &l.dir, name, path, err);
    if (opened && load(c)) {
      if (depth + 1 >= kHeldLevels) r.Close(c.dir);
      ++depth;
      continue;
    }
    if (opened) r.Close(c.dir);
    path.resize(c.parent_len);
    if (stop) break;
    // The folder could not be listed: it comes again, with the error.
    info.name.assign(name);
    r.Fill(info, it.raw);
    if (fn(path, info, &err) == WalkStep::Stop) break;
  }
  for (std::size_t i = 0; i <= depth && i < levels.size(); ++i) r.Close(levels[i].dir);
  return {};
}

}  // namespace vk::walk_engine
