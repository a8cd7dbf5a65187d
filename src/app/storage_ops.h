#pragma once
// The Storage view's operations: AnalyzeFolder and LargestFiles.
#include <vector>

#include "app/app.h"
#include "storage/storage.h"

namespace vk {

// The answer of LargestFiles.
struct LargestFilesResult {
  std::vector<storage::Entry> files;  // largest first; JSON [] when empty
  bool partial = false;
};
Json ToJson(const LargestFilesResult& r);

// How many files LargestFiles returns.
inline constexpr std::int64_t kLargestFilesShown = 50;

Result<Json> AnalyzeFolder(App& app, const Json& args);
Result<Json> LargestFiles(App& app, const Json& args);

}  // namespace vk
