#pragma once
// Volumes laid onto folders: each named volume ("D:") is a folder of the real
// file system with the drive type, file system and free space the test sets.
// Links and devices are read from the real file system unless the test gives
// an answer, and links are made there (a symbolic link on Linux) unless the
// test makes that fail.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "platform/native.h"
#include "platform/volumes.h"

namespace vk::fakes {

struct FakeVolumes final : Volumes {
  struct Volume {
    std::string root;
    DriveType type = DriveType::Fixed;
    vk::Result<std::string> file_system = std::string("NTFS");
    vk::Result<std::uint64_t> free = std::uint64_t{1} << 40;
  };
  std::map<std::string, Volume> volumes;         // by name
  std::map<std::string, std::string> links;      // ReadLink answers by path, before the real file system
  std::map<std::string, std::uint64_t> devices;  // DeviceOf answers by path, before the real file system
  std::optional<Error> read_link_error;
  std::optional<Error> make_link_error;                   // MakeLink answers this, making nothing
  bool dangling = false;                                  // MakeLink points at a folder that does not exist
  std::function<void()> before_link;                      // called before a link is made
  std::vector<std::pair<std::string, std::string>> made;  // (link, target) of each MakeLink

  const Volume* ByRoot(const std::string& root) const {
    for (const auto& [name, v] : volumes)
      if (path::Clean(v.root) == path::Clean(root)) return &v;
    return nullptr;
  }

  std::string VolumeName(const std::string& p) override {
    std::string best;
    std::size_t best_len = 0;
    for (const auto& [name, v] : volumes) {
      std::string r = path::Clean(v.root);
      bool inside = p == r || (p.size() > r.size() && p.starts_with(r) && path::IsSeparator(p[r.size()]));
      if (inside && r.size() > best_len) {
        best = name;
        best_len = r.size();
      }
    }
    if (!best.empty()) return best;
    // A drive named as Windows names it ("D:", "d:\\").
    for (const auto& [name, v] : volumes)
      if (IStartsWith(p, name) && (p.size() == name.size() || path::IsSeparator(p[name.size()]))) return name;
    return {};
  }
  std::string Root(const std::string& volume) override {
    for (const auto& [name, v] : volumes)
      if (IEquals(name, volume)) return v.root;
    return {};
  }
  DriveType TypeOf(const std::string& root) override {
    const Volume* v = ByRoot(root);
    return v ? v->type : DriveType::NoRootDir;
  }
  vk::Result<std::string> FileSystem(const std::string& root) override {
    const Volume* v = ByRoot(root);
    if (!v) return Fail("The system cannot find the path specified.", kErrPathNotFound);
    return v->file_system;
  }
  vk::Result<std::uint64_t> FreeBytes(const std::string& root) override {
    const Volume* v = ByRoot(root);
    if (!v) return Fail("The system cannot find the path specified.", kErrPathNotFound);
    return v->free;
  }
  vk::Result<std::uint64_t> DeviceOf(const std::string& p) override {
    if (auto it = devices.find(p); it != devices.end()) return it->second;
    return NativeVolumes().DeviceOf(p);
  }
  vk::Result<std::string> ReadLink(const std::string& p) override {
    if (read_link_error) return Fail(*read_link_error);
    if (auto it = links.find(p); it != links.end()) return it->second;
    return NativeVolumes().ReadLink(p);
  }
  Status MakeLink(const std::string& link, const std::string& target) override {
    made.emplace_back(link, target);
    if (before_link) before_link();
    if (make_link_error) return Fail(*make_link_error);
    return NativeVolumes().MakeLink(link, dangling ? target + "-gone" : target);
  }
};

}  // namespace vk::fakes
