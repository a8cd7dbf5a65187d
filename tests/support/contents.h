#pragma once
// Every file below a folder (through a final junction), by relative path,
// with its bytes: what a test compares before and after a move.
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/native.h"

namespace vk::test {

inline std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> out;
  (void)NativeFiles().Walk(root, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error*) {
    if (e.dir || e.link) return WalkStep::Continue;
    std::string full = dir;
    JoinName(full, e.name);
    out[full.substr(root.size() + 1)] = NativeFiles().ReadFile(full).value_or("<unreadable>");
    return WalkStep::Continue;
  });
  return out;
}

}  // namespace vk::test
