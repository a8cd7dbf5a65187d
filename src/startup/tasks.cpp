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
Status withScheduler(const Sys& sys, const std::function<Status(Object& service)>& op) {
  if (!sys.automation) return fail(kNotAvailable, kErrNotSupported);
  return sys.automation->run([&](Apartment& apartment) -> Status {
    ObjectPtr service = TRY(apartment.create("Schedule.Service"));
    TRY(service->call("Connect"));
    return op(*service);
  });
}

Result<ObjectPtr> dispatchResult(Result<Variant> r, std::string_view member) {
  return automation::object_of(std::move(r), member);
}

std::string propString(Object& obj, std::string_view name) {
  auto v = obj.get(name);
  if (!v || !v->text()) return {};
  return std::string(trim_space(*v->text()));
}

std::int64_t propInt(Object& obj, std::string_view name) {
  auto v = obj.get(name);
  if (!v) return 0;
  return v->integer().value_or(0);
}

// Members that fail or are not objects are passed over.
void eachItem(Object& collection, const std::function<void(Object&)>& op) {
  std::int64_t count = propInt(collection, "Count");
  for (std::int64_t i = 1; i <= count; ++i) {
    auto item = dispatchResult(collection.get("Item", Arg{i}), "Item");
    if (item) op(**item);
  }
}

// A user-SID suffix that some programs put on per-user task names.
const std::regex& sidSuffix() {
  static const std::regex re(R"(-S-1-5-21(-\d+)+$)");
  return re;
}

std::string trimQuotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

std::optional<Item> taskItem(const Sys& sys, Object& task) {
  auto definition = dispatchResult(task.get("Definition"), "Definition");
  if (!definition) return std::nullopt;

  bool starts = false;
  if (auto triggers = dispatchResult((*definition)->get("Triggers"), "Triggers")) {
    eachItem(**triggers, [&](Object& trigger) {
      std::int64_t type = propInt(trigger, "Type");
      if (type == kTriggerBoot || type == kTriggerLogon) starts = true;
    });
  }
  if (!starts) return std::nullopt;

  std::string command;
  if (auto actions = dispatchResult((*definition)->get("Actions"), "Actions")) {
    eachItem(**actions, [&](Object& action) {
      if (!command.empty()) return;
      command = std::string(trim_space(propString(action, "Path") + " " + propString(action, "Arguments")));
    });
  }

  // Windows' own programs are not the user's startup entries.
  if (sys.env) {
    std::string root = sys.env->get("SystemRoot");
    if (!root.empty() && lower(trimQuotes(command)).starts_with(lower(root) + "\\")) return std::nullopt;
  }

  Item item;
  item.name = std::regex_replace(propString(task, "Name"), sidSuffix(), "");
  auto enabled = task.get("Enabled");
  item.enabled = enabled && enabled->boolean() == true;
  item.id = "task|" + propString(task, "Path");
  item.command = std::move(command);
  item.source = "Scheduled task";
  item.scope = "machine";
  item.requires_admin = true;
  return item;
}

void walkFolder(const Sys& sys, Object& folder, std::vector<Item>& list) {
  if (lower(propString(folder, "Path")).starts_with("\\microsoft")) return;
  if (auto tasks = dispatchResult(folder.call("GetTasks", {Arg{kEnumHidden}}), "GetTasks")) {
    eachItem(**tasks, [&](Object& task) {
      if (auto item = taskItem(sys, task)) list.push_back(std::move(*item));
    });
  }
  auto folders = dispatchResult(folder.call("GetFolders", {Arg{std::int64_t{0}}}), "GetFolders");
  if (!folders) return;
  eachItem(**folders, [&](Object& sub) { walkFolder(sys, sub, list); });
}

}  // namespace

Result<std::vector<Item>> listTasks(const Sys& sys) {
  std::vector<Item> list;
  TRY_STATUS(withScheduler(sys, [&](Object& service) -> Status {
    ObjectPtr root = TRY(dispatchResult(service.call("GetFolder", {Arg{std::string("\\")}}), "GetFolder"));
    walkFolder(sys, *root, list);
    return {};
  }));
  return list;
}

Status setTaskEnabled(const Sys& sys, std::string_view path, bool enable) {
  return withScheduler(sys, [&](Object& service) -> Status {
    ObjectPtr root = TRY(dispatchResult(service.call("GetFolder", {Arg{std::string("\\")}}), "GetFolder"));
    auto task = dispatchResult(root->call("GetTask", {Arg{std::string(path)}}), "GetTask");
    if (!task) return fail(wrap("that scheduled task no longer exists", task.error()));
    if (auto put = (*task)->put("Enabled", Arg{enable}); !put)
      return fail(wrap("couldn't change the scheduled task (it may need admin rights)", put.error()));
    return {};
  });
}

}  // namespace vk::startup
