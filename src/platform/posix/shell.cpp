#include "platform/shell.h"
#include "base/paths.h"
#include "platform/native.h"
#include "platform/posix/launch.h"

namespace vk {
namespace {

// The desktop's opener stands for the default browser and the file manager.
struct PosixShell final : Shell {
  Status OpenUrl(const std::string& url) override { return Start("xdg-open", {url}); }
  Status Start(const std::string& program, const std::vector<std::string>& args) override {
    TRY(Launch(program, args, true));
    return {};
  }
};

}  // namespace

Shell& NativeShell() {
  static PosixShell shell;
  return shell;
}

RevealCommand RevealCommandFor(const std::string& path) {
  // A folder name that starts with a dash must not read as an option.
  std::string dir = path::Dir(path);
  if (dir.starts_with('-')) dir = "./" + dir;
  return {"xdg-open", {dir}};
}

RevealCommand FolderCommandFor(const std::string& folder) {
  if (folder.starts_with('-')) return {"xdg-open", {"./" + folder}};
  return {"xdg-open", {folder}};
}

}  // namespace vk
