#pragma once
// The keep list: files and folders a cleanup never deletes. An entry is an
// absolute path (a file, or a folder and everything in it), or a target id, a
// colon and a pattern on file names (`user-temp:*.log`, `*` and `?` as wildcards).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vk::cleanup {

struct KeepRules {
  std::vector<std::string> paths;                             // folded for comparison
  std::vector<std::pair<std::string, std::string>> patterns;  // target id, folded pattern

  bool Empty() const { return paths.empty() && patterns.empty(); }
};

// The entry as it is stored (a path cleaned of doubled separators and dots), or
// why it cannot be one. `target_ids` are the catalogue's.
Result<std::string> CheckKeepEntry(std::string_view entry, const std::vector<std::string>& target_ids);

// Entries that fail CheckKeepEntry are left out: a hand-edited file keeps no less
// than its valid entries say, and deletes nothing more.
KeepRules ParseKeep(const std::vector<std::string>& entries);

// Whether the path is a kept path or lies inside a kept folder.
bool KeptPath(const KeepRules& rules, std::string_view path);
// Whether a file of that name in that target matches a kept pattern.
bool KeptName(const KeepRules& rules, std::string_view target_id, std::string_view name);

// `*` any run of characters, `?` one character (a whole UTF-8 sequence).
bool NameMatches(std::string_view pattern, std::string_view name);

inline constexpr const char* kRecycleBinKept = "the Recycle Bin is emptied as a whole; nothing in it can be kept";

}  // namespace vk::cleanup
