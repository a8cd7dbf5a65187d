#include "platform/native.h"
#include "platform/posix/launch.h"
#include "platform/shell.h"

namespace vk {
namespace {

// The desktop's opener stands for the default browser and the file manager.
struct PosixShell final : Shell {
  Status open_url(const std::string& url) override { return start("xdg-open", {url}); }
  Status start(const std::string& program, const std::vector<std::string>& args) override {
    TRY(launch(program, args, true));
    return {};
  }
};

}  // namespace

Shell& native_shell() {
  static PosixShell shell;
  return shell;
}

}  // namespace vk
