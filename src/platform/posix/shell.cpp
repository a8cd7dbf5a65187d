#include "platform/native.h"
#include "platform/posix/launch.h"
#include "platform/shell.h"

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

}  // namespace vk
