#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace vk {

// What a file-system entry is, read without following a final link.
struct FileInfo {
  std::string name;       // last element
  bool dir = false;       // a real folder; never true for a link
  bool link = false;      // symbolic link, junction, mount point, any reparse-point folder; in a
                          // listing on Linux also a folder mounted there (another file system)
  bool regular = false;   // a plain file
  bool readonly = false;
  std::uint64_t size = 0; // logical size of a file; 0 for folders and links
  Time mtime;
};

// A folder held open while a walk works inside it. While held it cannot be
// renamed, moved or deleted (Windows: a handle without delete sharing), so a
// path through it cannot be swapped for a link. Released when destroyed.
struct FolderHold {
  virtual ~FolderHold() = default;
};

// The file system. Paths are UTF-8 in the running system's syntax.
struct Files {
  virtual ~Files() = default;
  virtual Result<FileInfo> lstat(const std::string& path) = 0;
  // The entries of a folder in byte order of their names, without "." and "..".
  virtual Result<std::vector<FileInfo>> list(const std::string& dir) = 0;
  // The same entries in the order the system gives them, handed over one by one
  // (the FileInfo is reused between calls). For hot walks.
  virtual Status scan(const std::string& dir, const std::function<void(const FileInfo&)>& fn) = 0;
  // Makes the folder and its missing parents (0700 where permissions exist).
  virtual Status make_dirs(const std::string& path) = 0;
  virtual Result<std::string> read_file(const std::string& path) = 0;
  // Creates or truncates the file (0600 where permissions exist) and writes it whole.
  virtual Status write_file(const std::string& path, std::string_view data) = 0;
  // Renames, replacing an existing file at `to`.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Removes a file or an empty folder; a read-only file has the flag cleared and is tried again.
  virtual Status remove(const std::string& path) = 0;
  // Removes a tree without following links inside it; a missing path is no error.
  virtual Status remove_all(const std::string& path) = 0;
  // Holds a real folder; a link of any kind, a file or a missing path is an error.
  virtual Result<std::unique_ptr<FolderHold>> hold(const std::string& dir) = 0;
};

// Whether the path can be looked up at all (as anything).
inline bool exists(Files& files, const std::string& path) { return files.lstat(path).has_value(); }

}  // namespace vk
