#include "fakes/fake_commands.h"

#include "base/text.h"

namespace vk::fakes {
namespace {

std::string key(std::string_view program) {
  auto slash = program.find_last_of("\\/");
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  std::string k = ascii_lower(program);
  if (k.size() > 4 && k.ends_with(".exe")) k.resize(k.size() - 4);
  return k;
}

}  // namespace

void FakeCommands::on(std::string_view program, Handler h) {
  std::lock_guard lock(mu_);
  handlers_[key(program)] = std::move(h);
}

FakeCommands::Handler FakeCommands::exits(std::uint32_t code, std::string output) {
  return [code, output](const Command&) -> Result<CommandResult> { return CommandResult{code, output, false}; };
}

std::vector<Command> FakeCommands::runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

std::vector<Command> FakeCommands::starts() const {
  std::lock_guard lock(mu_);
  return starts_;
}

Result<CommandResult> FakeCommands::answer(const Command& c) {
  Handler h;
  {
    std::lock_guard lock(mu_);
    auto it = handlers_.find(key(c.program));
    if (it != handlers_.end()) h = it->second;
  }
  // Handlers run unlocked: they may take long or run other commands.
  if (!h) return fail("start " + c.program + ": executable file not found", kErrFileNotFound);
  return h(c);
}

Result<CommandResult> FakeCommands::run(const Command& c) {
  {
    std::lock_guard lock(mu_);
    runs_.push_back(c);
  }
  return answer(c);
}

Status FakeCommands::start(const Command& c) {
  {
    std::lock_guard lock(mu_);
    starts_.push_back(c);
  }
  auto r = answer(c);
  if (!r) return fail(r.error());
  return {};
}

}  // namespace vk::fakes
