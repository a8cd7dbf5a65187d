#include "app/storage_ops.h"

namespace vk {

Result<Json> AnalyzeFolder(App& app, const Json& args) {
  auto r = TRY(storage::Analyze(*app.sys.files, args[0].get<std::string>()));
  return storage::ToJson(r);
}

Result<Json> LargestFiles(App& app, const Json& args) {
  return storage::ToJson(TRY(storage::LargestFiles(*app.sys.files, args[0].get<std::string>(), storage::kDefaultLargest)));
}

}  // namespace vk
