#include "startup/tasks.h"

#include <regex>

#include "base/text.h"
#include "platform/automation.h"
#include "platform/env.h"

namespace vk::startup {
namespace {

using automation::Apartment;
using automation::Arg;
using automation::Object;
using automation::Variant;
using ObjectPtr = std::unique_ptr<Object>;

constexpr std::int64_t kTriggerBoot = 8;   // TASK_TRIGGER_BOOT
constexpr std::int64_t kTriggerLogon = 9;  // TASK_TRIGGER_LOGON
constexpr std::int64_t kEnumHidden = 1;    // TASK_ENUM_HIDDEN

// Opens a connected scheduler for the operation; everything is released on every way out.
Status WithScheduler(const Sys& sys, const std::function<Status(Object& service)>& op) {
  if (!sys.automation) return Fail(kNotAvailable, kErrNotSupported);
  return sys.automation->Run([&](Apartment& apartment) -> Status {
    ObjectPtr service = TRY(apartment.Create("Schedule.Service"));
    TRY(service->Call("Connect"));
    return op(*service);
  });
}

Result<ObjectPtr> DispatchResult(Result<Variant> r, std::string_view member) {
  return automation::ObjectOf(std::move(r), member);
}

std::string PropString(Object& obj, std::string_view name) {
  auto v = obj.Get(name);
  if (!v || !v->Text()) return {};
  return std::string(TrimSpace(*v->Text()));
}

std::int64_t PropInt(Object& obj, std::string_view name) {
  auto v = obj.Get(name);
  if (!v) return 0;
  return v->Integer().value_or(0);
}

// Members that fail or are not objects are passed over.
void EachItem(Object& collection, const std::function<void(Object&)>& op) {
  std::int64_t count = PropInt(collection, "Count");
  for (std::int64_t i = 1; i <= count; ++i) {
    auto item = DispatchResult(collection.Get("Item", Arg{i}), "Item");
    if (item) op(**item);
  }
}

// A user-SID suffix that some programs put on per-user task names.
const std::regex& SidSuffix() {
  static const std::regex kRe(R"(-S-1-5-21(-\d+)+$)");
  return kRe;
}

std::string TrimQuotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

std::optional<Item> TaskItem(const Sys& sys, Object& task) {
  auto definition = DispatchResult(task.Get("Definition"), "Definition");
  if (!definition) return std::nullopt;

  bool starts = false;
  if (auto triggers = DispatchResult((*definition)->Get("Triggers"), "Triggers")) {
    EachItem(**triggers, [&](Object& trigger) {
      std::int64_t type = PropInt(trigger, "Type");
      if (type == kTriggerBoot || type == kTriggerLogon) starts = true;
    });
  }
  if (!starts) return std::nullopt;

  std::string command;
  if (auto actions = DispatchResult((*definition)->Get("Actions"), "Actions")) {
    EachItem(**actions, [&](Object& action) {
      if (!command.empty()) return;
      command = std::string(TrimSpace(PropString(action, "Path") + " " + PropString(action, "Arguments")));
    });
  }

  // Windows' own programs are not the user's startup entries.
  if (sys.env) {
    std::string root = sys.env->Get("SystemRoot");
    if (!root.empty() && Lower(TrimQuotes(command)).starts_with(Lower(root) + "\\")) return std::nullopt;
  }

  Item item;
  item.name = std::regex_replace(PropString(task, "Name"), SidSuffix(), "");
  auto enabled = task.Get("Enabled");
  item.enabled = enabled && enabled->Boolean() == true;
  item.id = "task|" + PropString(task, "Path");
  item.command = std::move(command);
  item.source = "Scheduled task";
  item.scope = "machine";
  item.requires_admin = true;
  return item;
}

void WalkFolder(const Sys& sys, Object& folder, std::vector<Item>& list) {
  if (Lower(PropString(folder, "Path")).starts_with("\\microsoft")) return;
  if (auto tasks = DispatchResult(folder.Call("GetTasks", {Arg{kEnumHidden}}), "GetTasks")) {
    EachItem(**tasks, [&](Object& task) {
      if (auto item = TaskItem(sys, task)) list.push_back(std::move(*item));
    });
  }
  auto folders = DispatchResult(folder.Call("GetFolders", {Arg{std::int64_t{0}}}), "GetFolders");
  if (!folders) return;
  EachItem(**folders, [&](Object& sub) { WalkFolder(sys, sub, list); });
}

}  // namespace

Result<std::vector<Item>> ListTasks(const Sys& sys) {
  std::vector<Item> list;
  TRY_STATUS(WithScheduler(sys, [&](Object& service) -> Status {
    ObjectPtr root = TRY(DispatchResult(service.Call("GetFolder", {Arg{std::string("\\")}}), "GetFolder"));
    WalkFolder(sys, *root, list);
    return {};
  }));
  return list;
}

Status SetTaskEnabled(const Sys& sys, std::string_view path, bool enable) {
  return WithScheduler(sys, [&](Object& service) -> Status {
    ObjectPtr root = TRY(DispatchResult(service.Call("GetFolder", {Arg{std::string("\\")}}), "GetFolder"));
    auto task = DispatchResult(root->Call("GetTask", {Arg{std::string(path)}}), "GetTask");
    if (!task) return Fail(Wrap("that scheduled task no longer exists", task.error()));
    if (auto put = (*task)->Put("Enabled", Arg{enable}); !put)
      return Fail(Wrap("couldn't change the scheduled task (it may need admin rights)", put.error()));
    return {};
  });
}

}  // namespace vk::startup
