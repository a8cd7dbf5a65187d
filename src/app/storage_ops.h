#pragma once
// The Storage view's operations: what fills a folder, the largest files, and
// showing an item in the file manager.
#include <string>

#include "app/app.h"

namespace vk {

Result<Json> AnalyzeFolder(App& app, const std::string& folder);
Result<Json> LargestFiles(App& app, const std::string& folder);
// Opens the file manager at the item, which must be named by a full path.
Status RevealInExplorer(App& app, const std::string& path);

}  // namespace vk
