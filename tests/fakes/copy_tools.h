#pragma once
// robocopy and cmd's mklink /J for a FakeCommands, working on the real file
// system: robocopy copies the tree (junctions and links left out, files that
// are already there with their size skipped) and exits 1 when it copied
// something, 0 when not; mklink makes a junction (a symbolic link on Linux).
// Both can be made to fail, and hooks let a test act during their work.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_commands.h"
#include "platform/files.h"

namespace vk::fakes {

class CopyTools {
 public:
  struct Exit {
    std::uint32_t code;
    std::string output;
  };

  explicit CopyTools(Files& files) : files_(files) {}
  void Install(FakeCommands& commands);

  // robocopy: exits this way without copying anything.
  std::optional<Exit> copy_fails;
  // Called after each file copied, with its path relative to the source.
  std::function<void(const std::string& rel)> after_file;
  // cmd mklink: exits this way without making anything.
  std::optional<Exit> link_fails;
  // The link is made, pointing at a folder that does not exist.
  bool dangling = false;
  // Called before the link is made.
  std::function<void()> before_link;

  std::vector<Command> Copies() const;
  std::vector<Command> Links() const;

 private:
  Result<CommandResult> Copy(const Command& c);
  Result<CommandResult> Link(const Command& c);

  Files& files_;
  mutable std::mutex mu_;
  std::vector<Command> copies_, links_;
};

}  // namespace vk::fakes
