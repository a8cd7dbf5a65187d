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
json to_json(const LargestFilesResult& r);

// How many files LargestFiles returns.
inline constexpr std::int64_t kLargestFilesShown = 50;

Result<json> AnalyzeFolder(App& app, const json& args);
Result<json> LargestFiles(App& app, const json& args);

}  // namespace vk
