#include "fakes/fake_commands.h"

#include "base/text.h"

namespace vk::fakes {
namespace {

std::string Key(std::string_view program) {
  auto slash = program.find_last_of("\\/");
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  std::string k = AsciiLower(program);
  if (k.size() > 4 && k.ends_with(".exe")) k.resize(k.size() - 4);
  return k;
}

}  // namespace

void FakeCommands::On(std::string_view program, Handler h) {
  std::lock_guard lock(mu_);
  handlers_[Key(program)] = std::move(h);
}

FakeCommands::Handler FakeCommands::Exits(std::uint32_t code, std::string output) {
  return [code, output](const Command&) -> Result<CommandResult> { return CommandResult{code, output, false}; };
}

std::vector<Command> FakeCommands::Runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

std::vector<Command> FakeCommands::Starts() const {
  std::lock_guard lock(mu_);
  return starts_;
}

Result<CommandResult> FakeCommands::Answer(const Command& c) {
  Handler h;
  {
    std::lock_guard lock(mu_);
    auto it = handlers_.find(Key(c.program));
    if (it != handlers_.end()) h = it->second;
  }
  // Handlers run unlocked: they may take long or run other commands.
  if (!h) return Fail("start " + c.program + ": executable file not found", kErrFileNotFound);
  return h(c);
}

Result<CommandResult> FakeCommands::Run(const Command& c) {
  {
    std::lock_guard lock(mu_);
    runs_.push_back(c);
  }
  return Answer(c);
}

Status FakeCommands::Start(const Command& c) {
  {
    std::lock_guard lock(mu_);
    starts_.push_back(c);
  }
  auto r = Answer(c);
  if (!r) return Fail(r.error());
  return {};
}

}  // namespace vk::fakes
