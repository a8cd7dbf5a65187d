#include "bridge/window.h"

#include "base/text.h"

namespace vk::bridge {

std::vector<std::string> AppWindowArgs(const std::string& url, const std::string& profile_dir) {
  return {"--app=" + url, "--user-data-dir=" + profile_dir, Strf("--window-size=%d,%d", kWindowWidth, kWindowHeight),
          "--no-first-run", "--no-default-browser-check"};
}

}  // namespace vk::bridge
