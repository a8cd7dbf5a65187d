#include "fakes/copy_tools.h"

#include "base/paths.h"

namespace vk::fakes {

void CopyTools::Install(FakeCommands& commands) {
  commands.On("robocopy", [this](const Command& c) { return Copy(c); });
}

std::vector<Command> CopyTools::Copies() const {
  std::lock_guard lock(mu_);
  return copies_;
}

Result<CommandResult> CopyTools::Copy(const Command& c) {
  {
    std::lock_guard lock(mu_);
    copies_.push_back(c);
  }
  if (copy_fails) return CommandResult{copy_fails->code, copy_fails->output, false};
  if (c.args.size() < 2) return CommandResult{16, "ERROR : Invalid Parameter #1\n", false};
  const std::string src = c.args[0], dst = c.args[1];
  if (!files_.MakeDirs(dst))
    return CommandResult{16, "ERROR 3 (0x00000003) Accessing Destination Directory " + dst + "\n", false};
  // Gather first, so files a hook adds during the copy are not seen by it.
  struct Item {
    std::string rel;
    bool dir;
    std::uint64_t size;
  };
  std::vector<Item> items;
  (void)files_.Walk(src, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (err || e.link) return WalkStep::Continue;
    std::string full = dir;
    JoinName(full, e.name);
    items.push_back({full.substr(src.size() + 1), e.dir, e.size});
    return WalkStep::Continue;
  });
  bool copied = false;
  for (const auto& item : items) {
    std::string to = path::Join({dst, item.rel});
    if (item.dir) {
      (void)files_.MakeDirs(to);
      continue;
    }
    if (auto there = files_.Lstat(to); there && there->regular && there->size == item.size) continue;
    auto data = files_.ReadFile(path::Join({src, item.rel}));
    if (!data || !files_.WriteFile(to, *data))
      return CommandResult{8, "ERROR 5 (0x00000005) Copying File " + item.rel + "\nAccess is denied.\n", false};
    copied = true;
    if (after_file) after_file(item.rel);
  }
  return CommandResult{copied ? 1u : 0u, "", false};
}

}  // namespace vk::fakes
