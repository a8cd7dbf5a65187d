#pragma once
// The app window: the page opened in an installed Chromium-engine browser in
// app mode with a profile folder of its own, else in the default browser.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace vk {
struct Sys;
}

namespace vk::bridge {

inline constexpr int kWindowWidth = 1100;
inline constexpr int kWindowHeight = 720;

// A browser process that shows the page.
class AppWindow {
 public:
  virtual ~AppWindow() = default;
  // Returns when the browser process has ended.
  virtual void Wait() = 0;
};

// The arguments that open the URL in an app window of its own.
std::vector<std::string> AppWindowArgs(const std::string& url, const std::string& profile_dir);

// Opens the URL in an app window. Null when only the default browser could be
// used; an error when no window can be made at all.
Result<std::unique_ptr<AppWindow>> OpenWindow(const Sys& sys, const std::string& url);

// Calls fn (on a thread of its own) each time the user interrupts the
// program: Ctrl+C, or the terminal closing. Call before any other thread starts.
void OnInterrupt(std::function<void()> fn);

}  // namespace vk::bridge
