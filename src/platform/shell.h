#pragma once
// The shell port: the default browser, programs started for the user, revealing a file.
#include <string>
#include <vector>

#include "base/error.h"

namespace vk {

// The desktop: the default browser and programs started for the user.
struct Shell {
  virtual ~Shell() = default;
  // Opens the URL in the user's default browser.
  virtual Status OpenUrl(const std::string& url) = 0;
  // Starts a program, found on the search path when it names no folder, with
  // the arguments each passed as one argument; does not wait for it.
  virtual Status Start(const std::string& program, const std::vector<std::string>& args) = 0;
};

// What RevealInExplorer starts for a path: Explorer with the item selected on
// Windows, the desktop's opener on the containing folder elsewhere.
struct RevealCommand {
  std::string program;
  std::vector<std::string> args;
};
RevealCommand RevealCommandFor(const std::string& path);
// What OpenFolder starts to show a folder: Explorer, or the desktop's opener.
RevealCommand FolderCommandFor(const std::string& folder);

}  // namespace vk
