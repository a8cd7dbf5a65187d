#include "startup/store.h"

#include "base/text.h"

namespace vk::startup {
namespace {

// 1 is "disabled by the user", which the app cannot undo by itself; 0 would let it.
constexpr std::uint32_t kOff = 1;
constexpr std::uint32_t kOn = 2;
constexpr std::uint32_t kHighestSwitchable = 2;

std::string TaskKey(std::string_view package, std::string_view task) {
  return std::string(kSystemAppData) + "\\" + std::string(package) + "\\" + std::string(task);
}

}  // namespace

std::string StoreAppName(std::string_view name) {
  std::string_view part = name.substr(0, name.find('_'));
  auto dot = part.rfind('.');
  if (dot != std::string_view::npos && dot + 1 < part.size()) return std::string(part.substr(dot + 1));
  return std::string(part);
}

std::optional<std::uint32_t> StoreTaskState(const Sys& sys, std::string_view package, std::string_view task) {
  if (!sys.registry) return std::nullopt;
  auto key = sys.registry->Open(reg::Root::CurrentUser, TaskKey(package, task), reg::kQueryValue);
  if (!key) return std::nullopt;
  auto state = (*key)->ReadInteger("State");
  if (!state) return std::nullopt;
  return static_cast<std::uint32_t>(*state);
}

Result<std::vector<Item>> ListStoreApps(const Sys& sys) {
  if (!sys.registry) return Fail(kNotAvailable, kErrNotSupported);
  auto location = TRY(sys.registry->Open(reg::Root::CurrentUser, kSystemAppData, reg::kEnumerateSubKeys));
  std::vector<std::string> packages = TRY(location->Subkeys());
  location.reset();

  std::vector<Item> out;
  for (const std::string& package : packages) {
    std::vector<std::string> tasks;
    {
      auto key = sys.registry->Open(reg::Root::CurrentUser, std::string(kSystemAppData) + "\\" + package,
                                    reg::kEnumerateSubKeys);
      if (!key) continue;
      if (auto names = (*key)->Subkeys()) tasks = std::move(*names);
    }
    std::vector<Item> items;
    std::vector<std::string_view> item_tasks;
    for (const std::string& task : tasks) {
      auto state = StoreTaskState(sys, package, task);
      if (!state || *state > kHighestSwitchable) continue;
      Item it;
      it.id = "store|";
      it.id += package;
      it.id += '\\';
      it.id += task;
      it.name = StoreAppName(package);
      it.command = package;
      it.source = "Microsoft Store app";
      it.scope = "user";
      it.enabled = *state == kOn;
      it.requires_admin = false;
      items.push_back(std::move(it));
      item_tasks.push_back(task);
    }
    if (items.size() > 1)
      for (std::size_t i = 0; i < items.size(); ++i) items[i].name += " (" + std::string(item_tasks[i]) + ")";
    out.insert(out.end(), items.begin(), items.end());
  }
  return out;
}

Status SetStoreEnabled(const Sys& sys, std::string_view rest, bool enable) {
  auto slash = rest.find('\\');
  std::string_view package = rest.substr(0, slash);
  std::string_view task = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  // Exactly one package and one task: anything else could address another key.
  if (slash == std::string_view::npos || package.empty() || task.empty() || task.find('\\') != std::string_view::npos)
    return Fail(Strf("bad Store app startup id %s", Quote(rest).c_str()));
  auto state = StoreTaskState(sys, package, task);
  if (!state) return Fail("that Store app no longer has a startup task");
  if (*state > kHighestSwitchable)
    return Fail("your organisation manages this startup task, so it can't be changed here");
  auto key = TRY(sys.registry->Open(reg::Root::CurrentUser, TaskKey(package, task), reg::kSetValue));
  return key->WriteDword("State", enable ? kOn : kOff);
}

}  // namespace vk::startup
