#pragma once
// A command runner in memory. Each program (matched by its base name, ignoring
// case and a final ".exe") answers through a handler the test installs; a
// handler may act on a temp folder to behave like the real program. Every run
// and start is recorded. A program without a handler cannot be found.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/commands.h"

namespace vk::fakes {

class FakeCommands final : public Commands {
 public:
  using Handler = std::function<Result<CommandResult>(const Command&)>;

  void On(std::string_view program, Handler h);
  // A handler that prints `output` and ends with `code`.
  static Handler Exits(std::uint32_t code, std::string output = {});

  std::vector<Command> Runs() const;
  std::vector<Command> Starts() const;

  Result<CommandResult> Run(const Command& c) override;
  Status Start(const Command& c) override;

 private:
  Result<CommandResult> Answer(const Command& c);

  mutable std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  std::vector<Command> runs_, starts_;
};

}  // namespace vk::fakes
