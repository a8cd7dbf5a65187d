#pragma once
// The rules inside the cleanup engine, for its own files and its tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/cleanup.h"

namespace vk::cleanup {

enum class Mode { Measure, Clean };
struct Tally {
  std::uint64_t bytes = 0;
  std::int64_t count = 0;
  std::int64_t skipped = 0;
  std::uint64_t kept_bytes = 0;  // what the keep list saved from the walk
  std::int64_t kept_count = 0;
};
Tally Walk(Context& ctx, const Target& t, Mode mode);
bool KeepFile(std::string_view path);
bool UnsafeRoot(const Env& env, std::string_view path);
Result<Measure> QueryRecycleBin(RecycleBin& bin);
Result<Measure> EmptyRecycleBin(RecycleBin& bin);
// One item of the Recycle Bin, from the record Windows keeps beside it.
struct RecycledItem {
  std::string path;  // where it was deleted from
  std::uint64_t bytes = 0;
  Time deleted;
};
std::optional<RecycledItem> ParseRecycleRecord(std::string_view bytes);
// Records that cannot be read, or whose item is gone, are left out.
std::vector<RecycledItem> ReadRecycledItems(Files& files, const std::vector<std::string>& folders);

// A trailing separator removed, unless the path is a bare root such as C:\ or /.
std::string TrimTemp(std::string raw);

}  // namespace vk::cleanup
