#include "app/storage_ops.h"

namespace vk {

json to_json(const LargestFilesResult& r) {
  json files = json::array();
  for (const auto& e : r.files) files.push_back(storage::to_json(e));
  return json{{"files", std::move(files)}, {"partial", r.partial}};
}

Result<json> AnalyzeFolder(App& app, const json& args) {
  auto r = TRY(storage::Analyze(*app.sys.files, args[0].get<std::string>()));
  return storage::to_json(r);
}

Result<json> LargestFiles(App& app, const json& args) {
  auto found = TRY(storage::LargestFiles(*app.sys.files, args[0].get<std::string>(), kLargestFilesShown));
  return to_json(LargestFilesResult{std::move(found.files), found.partial});
}

}  // namespace vk
