#pragma once
// The rules of the freedesktop.org trash that take no system call, reachable
// for their tests: which trash takes a file, and what its .trashinfo says.
#include <cstdint>
#include <string>
#include <string_view>

namespace vk::trash {

// Where a trashed file goes, and how its record names it.
struct Place {
  std::string dir;          // holds files/ and info/
  std::string path_prefix;  // what the record's Path= leaves out: "" for a full path, else the top folder
};

// The home trash for a file on its device; else the trash at the top of the
// file's own file system: `top`/.Trash/`uid` when `shared_usable` (.Trash is
// a sticky folder and not a link), else `top`/.Trash-`uid`. Its records name
// files relative to `top`.
Place Choose(std::uint64_t file_device, std::uint64_t home_device, const std::string& home_trash,
             const std::string& top, std::uint32_t uid, bool shared_usable);

// A path as a URI path: every byte but the unreserved ones and "/" as %XX.
std::string PercentEncode(std::string_view path);

// The record of one trashed file: `path` as its Path= value (before
// encoding), `deleted` the local time as YYYY-MM-DDThh:mm:ss.
std::string Info(std::string_view path, std::string_view deleted);

// The name of the `n`th try at a free name in the trash: "name", "name.2", ...
std::string NameFor(std::string_view name, int n);

}  // namespace vk::trash
