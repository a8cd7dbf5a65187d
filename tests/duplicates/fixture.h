#pragma once
// A small tree of true copies and near misses in a temporary folder, and the
// program folders a search must leave alone.
#include <filesystem>
#include <string>
#include <vector>

#include "duplicates/duplicates.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "oldver/oldver.h"
#include "platform/native.h"
#include "platform/sys.h"
#include "support/tempdir.h"

namespace vk::test {

// The bytes of a file: `n` bytes of a pattern that `seed` sets.
inline std::string Bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
  return s;
}

inline constexpr std::size_t kLarge = 3 * duplicates::kBlock + 100;  // read in full
inline constexpr std::size_t kLinked = 9000;                         // read in full

// Where the links of the tree could be made on this system.
struct Links {
  bool hard = false;
  bool symbolic = false;
};

inline bool HardLink(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  return !ec;
}

inline bool SymLink(const std::string& target, const std::string& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

struct DuplicateTree {
  TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeRegistry registry;
  Sys sys;
  Links links;

  DuplicateTree() {
    const std::string large = Bytes(kLarge, 'a');
    dir.Write("a/photo.jpg", large);
    dir.Write("b/photo (copy).jpg", large);
    dir.Write("c/deep/renamed.bin", large);
    dir.Write("a/note.txt", "the same few words");
    dir.Write("b/note.txt", "the same few words");
    // Alike at both ends, not in the middle.
    std::string middle = Bytes(kLarge, 'm');
    dir.Write("m/one.bin", middle);
    middle[kLarge / 2] ^= 1;
    dir.Write("m/two.bin", middle);
    dir.Write("e/empty-1", "");
    dir.Write("e/empty-2", "");
    // A program's own files: one registered, one under the programs' root.
    dir.Write("Apps/Foo/photo.jpg", large);
    dir.Write("ProgramRoot/Bar/photo.jpg", large);
    const auto& source = oldver::kUninstallSources[0];
    const std::string key = std::string(source.path) + "\\Foo";
    registry.SetText(source.root, key, "DisplayName", "Foo");
    registry.SetText(source.root, key, "InstallLocation", dir.At("Apps/Foo"));
    env = {{"ProgramFiles", dir.At("ProgramRoot")}};
    // One file of two names and a copy of it; one of two names alone.
    dir.Write("h/linked.bin", Bytes(kLinked, 'h'));
    dir.Write("i/copy-of-linked.bin", Bytes(kLinked, 'h'));
    dir.Write("j/alone.bin", Bytes(kLinked, 'j'));
    links.hard = HardLink(dir.At("h/linked.bin"), dir.At("h/linked-too.bin")) &&
                 HardLink(dir.At("j/alone.bin"), dir.At("j/alone-too.bin"));
    links.symbolic = SymLink(dir.At("a/photo.jpg"), dir.At("a/photo-link.jpg"));
    sys.env = &env;
    sys.registry = &registry;
    sys.files = &NativeFiles();
  }
};

}  // namespace vk::test
