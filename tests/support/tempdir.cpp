#include "support/tempdir.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "base/paths.h"
#include "platform/files.h"
#include "platform/native.h"

namespace vk::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("veskari-test-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() { (void)NativeFiles().RemoveAll(path_); }

std::string TempDir::At(std::string_view rel) const { return path::Join({path_, path::FromSlash(rel)}); }

void TempDir::Write(std::string_view rel, std::string_view data) const {
  std::string p = At(rel);
  auto& f = NativeFiles();
  if (!f.MakeDirs(path::Dir(p))) throw std::runtime_error("make_dirs " + p);
  if (!f.WriteFile(p, data)) throw std::runtime_error("write " + p);
}

}  // namespace vk::test
