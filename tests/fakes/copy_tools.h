#pragma once
// robocopy for a FakeCommands, working on the real file system: it copies the
// tree (junctions and links left out, files that are already there with their
// size skipped) and exits 1 when it copied something, 0 when not. It can be
// made to fail, and a hook lets a test act during its work.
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

  std::vector<Command> Copies() const;

 private:
  Result<CommandResult> Copy(const Command& c);

  Files& files_;
  mutable std::mutex mu_;
  std::vector<Command> copies_;
};

}  // namespace vk::fakes
