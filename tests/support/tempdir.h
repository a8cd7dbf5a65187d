#pragma once
// A real temporary folder for a test, removed with everything in it.
#include <string>
#include <string_view>

namespace vk::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Joins a slash-separated relative path onto the folder, in the system's syntax.
  std::string At(std::string_view rel) const;
  // Writes a file, making its folders.
  void Write(std::string_view rel, std::string_view data) const;

 private:
  std::string path_;
};

}  // namespace vk::test
