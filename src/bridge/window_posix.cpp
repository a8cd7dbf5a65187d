#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "base/paths.h"
#include "bridge/window.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/posix/launch.h"
#include "platform/shell.h"
#include "platform/sys.h"

namespace vk::bridge {
namespace {

class BrowserWindow final : public AppWindow {
 public:
  explicit BrowserWindow(pid_t pid) : pid_(pid) {}
  void Wait() override { WaitProcess(pid_); }

 private:
  pid_t pid_;
};

std::string FindOnPath(const Env& env, const std::string& name) {
  const std::string all = env.Get("PATH");
  std::string_view rest = all;
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty()) {
      std::string candidate = path::Join({dir, name});
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

// Beside the settings, not in them: the cache folder of this user.
std::string ProfileDir(const Env& env) {
  std::string base = env.Get("XDG_CACHE_HOME");
  if (base.empty()) base = path::Join({env.Get("HOME"), ".cache"});
  return path::Join({base, "veskari", "window"});
}

}  // namespace

Result<std::unique_ptr<AppWindow>> OpenWindow(const Sys& sys, const std::string& url) {
  const Env& env = *sys.env;
  if (env.Get("DISPLAY").empty() && env.Get("WAYLAND_DISPLAY").empty())
    return Fail("no display to open the window on (start with --no-window to serve the page only)");
  for (const char* name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
    std::string exe = FindOnPath(env, name);
    if (exe.empty()) continue;
    std::string profile = ProfileDir(env);
    TRY_STATUS(sys.files->MakeDirs(profile));
    pid_t pid = TRY(Launch(exe, AppWindowArgs(url, profile), false));
    return std::unique_ptr<AppWindow>(new BrowserWindow(pid));
  }
  TRY_STATUS(sys.shell->OpenUrl(url));
  return std::unique_ptr<AppWindow>();
}

void OnInterrupt(std::function<void()> fn) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, fn = std::move(fn)] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) fn();
    }
  }).detach();
}

}  // namespace vk::bridge
