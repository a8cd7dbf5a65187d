#pragma once
// The Storage view's operations: AnalyzeFolder and LargestFiles.
#include <vector>

#include "app/app.h"
#include "storage/storage.h"

namespace vk {

Result<Json> AnalyzeFolder(App& app, const Json& args);
Result<Json> LargestFiles(App& app, const Json& args);

}  // namespace vk
