#pragma once
// A read-only tree held in memory, whose entries carry whatever a source may
// tell of them (which file, how many names, bytes on disk, online only) and
// whose listing may differ from the file itself, as an NTFS folder's index
// does for the other names of a hard-linked file. Listing a folder can be
// made slow, to make side-by-side walks finish in another order, or refused.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "platform/files.h"

namespace vk::fakes {

struct MemFiles final : Files {
  struct Node {
    FileInfo listed;  // as its folder lists it
    FileInfo own;     // as the file itself tells (Figures)
  };
  std::map<std::string, Node> nodes;
  std::map<std::string, std::chrono::milliseconds> slow;  // folder path -> delay of its listing
  std::set<std::string> unreadable;                       // folder paths whose listing is refused

  static std::string Root() {
#ifdef _WIN32
    return "C:\\mem";
#else
    return "/mem";
#endif
  }
  static std::string At(std::string_view rel) { return path::Join({Root(), path::FromSlash(std::string(rel))}); }

  MemFiles() { Folder(""); }

  // Adds a folder, and every folder above it.
  void Folder(std::string_view rel) {
    std::string p = rel.empty() ? Root() : At(rel);
    while (p.size() >= Root().size() && !nodes.contains(p)) {
      FileInfo f;
      f.name = path::Base(p);
      f.dir = true;
      nodes[p] = {f, f};
      p = path::Dir(p);
    }
  }
  // Adds one name of a file: `own` as the file tells it, listed as `own`
  // unless `listed_size` says otherwise.
  void File(std::string_view rel, FileInfo own, std::optional<std::uint64_t> listed_size = std::nullopt) {
    std::string p = At(rel);
    Folder(std::string(rel.substr(0, rel.rfind('/') == std::string_view::npos ? 0 : rel.rfind('/'))));
    own.name = path::Base(p);
    own.regular = true;
    FileInfo listed = own;
    if (listed_size) listed.size = *listed_size;
    nodes[p] = {listed, own};
  }

  Result<FileInfo> Lstat(const std::string& p) override {
    auto it = nodes.find(path::Clean(p));
    if (it == nodes.end()) return Fail("lstat " + p + ": not found", kErrFileNotFound);
    return it->second.listed;
  }
  Result<FileInfo> Figures(const std::string& p) override {
    auto it = nodes.find(path::Clean(p));
    if (it == nodes.end()) return Fail("open " + p + ": not found", kErrFileNotFound);
    return it->second.own;
  }
  Result<std::vector<FileInfo>> List(const std::string& d) override {
    const std::string dir = path::Clean(d);
    if (auto s = slow.find(dir); s != slow.end()) std::this_thread::sleep_for(s->second);
    auto it = nodes.find(dir);
    if (it == nodes.end() || !it->second.listed.dir) return Fail("open " + d + ": not found", kErrFileNotFound);
    if (unreadable.contains(dir)) return Fail("open " + d + ": access is denied", kErrAccessDenied);
    std::vector<FileInfo> out;
    for (const auto& [p, n] : nodes)
      if (p != dir && path::Dir(p) == dir) out.push_back(n.listed);
    return out;
  }
  Status Scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override {
    auto listed = TRY(List(d));
    for (const auto& f : listed) fn(f);
    return {};
  }
  Status MakeDirs(const std::string&) override { return Fail("read only"); }
  Result<std::string> ReadFile(const std::string&) override { return Fail("read only"); }
  Status WriteFile(const std::string&, std::string_view) override { return Fail("read only"); }
  Status Rename(const std::string&, const std::string&) override { return Fail("read only"); }
  Status Remove(const std::string&) override { return Fail("read only"); }
  Result<std::unique_ptr<FolderHold>> Hold(const std::string&) override { return Fail("read only"); }
  Result<std::unique_ptr<FileLock>> TryLock(const std::string&) override { return Fail("read only"); }
};

}  // namespace vk::fakes
