#include "app/storage_ops.h"

#include "base/paths.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "storage/storage.h"

namespace vk {

Result<Json> AnalyzeFolder(App& app, const std::string& folder) {
  return storage::ToJson(TRY(storage::Analyze(*app.sys.files, folder)));
}

Result<Json> LargestFiles(App& app, const std::string& folder) {
  return storage::ToJson(TRY(storage::LargestFiles(*app.sys.files, folder, storage::kDefaultLargest)));
}

Status RevealInExplorer(App& app, const std::string& path) {
  std::string p = path::Clean(path);
  // A relative path would be taken from wherever the program was started.
  if (!path::IsAbs(p)) return Fail("choose a full path");
  if (!app.sys.files->Lstat(p)) return Fail(kItemGone);
  RevealCommand c = RevealCommandFor(p);
  return app.sys.shell->Start(c.program, c.args);
}

}  // namespace vk
