// A read-only Files over a table. It answers what the walker would see on the
// volume, with these known differences on a live Windows volume, where each
// answer is the one a user should see:
//  - A file's size is its own record's, never the size cached in the folder's
//    index, which Windows updates lazily and which is stale above all for the
//    other names of a hard-linked file.
//  - Folders that a walker is refused (System Volume Information, other
//    users' profiles) are sized like any other: their space is really taken.
//  - Names of the DOS namespace (8.3 short names) are not names a walker
//    lists, so they are left out.
//  - A file whose data lives in its record takes no clusters: its size on
//    disk is 0, as Windows shows it (ntfs-3g counts such data in st_blocks).
// Links are never entered, as the walker never enters them.
#include <algorithm>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "base/time.h"
#include "ntfs/ntfs.h"
#include "ntfs/ntfs_internal.h"
#include "ntfs/table_internal.h"

namespace vk::ntfs {
namespace {

constexpr const char* kReadOnly = "the volume's table is read only";

class TableFilesImpl final : public Files {
 public:
  TableFilesImpl(std::shared_ptr<const Table> table, std::string root) : t_(std::move(table)), root_(std::move(root)) {}

  Result<FileInfo> Lstat(const std::string& path) override {
    Found f = TRY(Resolve(path));
    if (f.link == kNone) {
      FileInfo root;
      root.name = path::Base(root_);
      root.dir = true;
      root.mtime = FromFiletime(t_->nodes[kRootRecord].mtime);
      root.id = {t_->serial, kRootRecord};
      root.links = 1;
      root.cloud = t_->nodes[kRootRecord].flags & kCloud;
      return root;
    }
    FileInfo info;
    Fill(info, f.link);
    return info;
  }

  Result<std::vector<FileInfo>> List(const std::string& dir) override {
    std::uint32_t node = TRY(Folder(dir));
    std::vector<FileInfo> out;
    auto [begin, end] = t_->NamesOf(node);
    out.resize(end - begin);
    for (std::uint32_t k = begin; k < end; ++k) Fill(out[k - begin], t_->children[k]);
    return out;
  }

  Status Scan(const std::string& dir, const std::function<void(const FileInfo&)>& fn) override {
    std::uint32_t node = TRY(Folder(dir));
    FileInfo info;
    auto [begin, end] = t_->NamesOf(node);
    for (std::uint32_t k = begin; k < end; ++k) {
      Fill(info, t_->children[k]);
      fn(info);
    }
    return {};
  }

  // Depth first as the walker goes: a folder's contents come right after it,
  // before its next sibling, and each folder's names in byte order whatever
  // the order asked, so a walk meets the files in the walker's order.
  Status Walk(const std::string& dir, WalkOrder, const WalkFn& fn) override {
    std::uint32_t top = TRY(Folder(dir));
    struct Level {
      std::uint32_t next, end;  // its names left, in `children`
      std::size_t path_length;  // of the folder's path
    };
    std::string path = path::Clean(dir);
    auto [begin, end] = t_->NamesOf(top);
    std::vector<Level> levels{{begin, end, path.size()}};
    FileInfo info;
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.next == level.end) {
        levels.pop_back();
        if (!levels.empty()) path.resize(levels.back().path_length);
        continue;
      }
      std::uint32_t li = t_->children[level.next++];
      Fill(info, li);
      WalkStep step = fn(path, info, nullptr);
      if (step == WalkStep::Stop) return {};
      if (info.dir && step != WalkStep::SkipDir) {
        auto [first, last] = t_->NamesOf(t_->links[li].record);
        JoinName(path, info.name);
        levels.push_back({first, last, path.size()});
      }
    }
    return {};
  }

  Status MakeDirs(const std::string&) override { return Fail(kReadOnly); }
  Result<std::string> ReadFile(const std::string&) override { return Fail(kReadOnly); }
  Status WriteFile(const std::string&, std::string_view) override { return Fail(kReadOnly); }
  Status Rename(const std::string&, const std::string&) override { return Fail(kReadOnly); }
  Status Remove(const std::string&) override { return Fail(kReadOnly); }
  Result<std::unique_ptr<FolderHold>> Hold(const std::string&) override { return Fail(kReadOnly); }
  Result<std::unique_ptr<FileLock>> TryLock(const std::string&) override { return Fail(kReadOnly); }

 private:
  static constexpr std::uint32_t kNone = 0xFFFF'FFFF;
  struct Found {
    std::uint32_t node;
    std::uint32_t link;  // the name it was reached by; kNone for the root
  };

  void Fill(FileInfo& info, std::uint32_t link) const {
    const Link& l = t_->links[link];
    const Node& n = t_->nodes[l.record];
    info.name.assign(t_->NameOf(l));
    info.link = n.flags & kLink;
    info.dir = !info.link && (n.flags & kDir);
    info.regular = !info.link && !info.dir;
    info.readonly = n.flags & kReadonly;
    info.size = info.regular ? n.size : 0;
    info.mtime = FromFiletime(n.mtime);
    info.cloud = n.flags & kCloud;
    info.hidden = n.flags & kHidden;
    // A placeholder's clusters, if any, hold no data of its own.
    info.allocated = info.regular && !info.cloud ? std::uint64_t{n.clusters} * t_->cluster_size : 0;
    info.id = {t_->serial, l.record};
    info.links = n.links;
  }

  // The path's names looked up from the root: exactly first, then ignoring
  // ASCII case as Windows does.
  Result<Found> Resolve(const std::string& path) const {
    std::string p = path::Clean(path);
    std::string root = path::Clean(root_);
    if (p.size() < root.size() || !IEquals(std::string_view(p).substr(0, root.size()), root))
      return Fail(Strf("%s is not on this volume", Quote(path).c_str()));
    std::string_view rest = std::string_view(p).substr(root.size());
    Found f{kRootRecord, kNone};
    while (!rest.empty()) {
      while (!rest.empty() && path::IsSeparator(rest.front())) rest.remove_prefix(1);
      if (rest.empty()) break;
      std::size_t cut = 0;
      while (cut < rest.size() && !path::IsSeparator(rest[cut])) ++cut;
      std::string_view name = rest.substr(0, cut);
      rest.remove_prefix(cut);
      if (f.link != kNone && !IsFolder(f.node))
        return Fail(Strf("%s is not a folder on this volume", Quote(path).c_str()));
      std::uint32_t link = Child(f.node, name);
      if (link == kNone) return Fail(Strf("%s is not on this volume", Quote(path).c_str()));
      f = {t_->links[link].record, link};
    }
    return f;
  }

  Result<std::uint32_t> Folder(const std::string& path) const {
    Found f = TRY(Resolve(path));
    if (f.link != kNone && !IsFolder(f.node)) return Fail(Strf("%s is not a folder", Quote(path).c_str()));
    return f.node;
  }

  bool IsFolder(std::uint32_t node) const {
    auto flags = t_->nodes[node].flags;
    return (flags & kDir) && !(flags & kLink);
  }

  std::uint32_t Child(std::uint32_t node, std::string_view name) const {
    auto [begin, end] = t_->NamesOf(node);
    auto first = t_->children.Span().begin() + begin, last = t_->children.Span().begin() + end;
    auto it = std::lower_bound(first, last, name,
                               [&](std::uint32_t li, std::string_view n) { return t_->NameOf(t_->links[li]) < n; });
    if (it != last && t_->NameOf(t_->links[*it]) == name) return *it;
    for (it = first; it != last; ++it)
      if (IEquals(t_->NameOf(t_->links[*it]), name)) return *it;
    return kNone;
  }

  std::shared_ptr<const Table> t_;
  std::string root_;
};

}  // namespace

std::unique_ptr<Files> TableFiles(std::shared_ptr<const Table> table, std::string root) {
  return std::make_unique<TableFilesImpl>(std::move(table), std::move(root));
}

}  // namespace vk::ntfs
