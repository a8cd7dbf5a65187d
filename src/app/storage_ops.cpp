#include "app/storage_ops.h"

namespace vk {

Json ToJson(const LargestFilesResult& r) {
  Json files = Json::array();
  for (const auto& e : r.files) files.push_back(storage::ToJson(e));
  return Json{{"files", std::move(files)}, {"partial", r.partial}};
}

Result<Json> AnalyzeFolder(App& app, const Json& args) {
  auto r = TRY(storage::Analyze(*app.sys.files, args[0].get<std::string>()));
  return storage::ToJson(r);
}

Result<Json> LargestFiles(App& app, const Json& args) {
  auto found = TRY(storage::LargestFiles(*app.sys.files, args[0].get<std::string>(), kLargestFilesShown));
  return ToJson(LargestFilesResult{std::move(found.files), found.partial});
}

}  // namespace vk
