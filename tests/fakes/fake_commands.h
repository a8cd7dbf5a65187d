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

  void on(std::string_view program, Handler h);
  // A handler that prints `output` and ends with `code`.
  static Handler exits(std::uint32_t code, std::string output = {});

  std::vector<Command> runs() const;
  std::vector<Command> starts() const;

  Result<CommandResult> run(const Command& c) override;
  Status start(const Command& c) override;

 private:
  Result<CommandResult> answer(const Command& c);

  mutable std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  std::vector<Command> runs_, starts_;
};

}  // namespace vk::fakes
