#include "app/operations.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/app.h"
#include "base/text.h"

namespace vk {
namespace {

std::vector<Operation> MakeTable() {
  std::vector<Operation> t;
  for (const OperationGroup& group : OperationGroups())
    for (Operation& op : group.rows()) t.push_back(std::move(op));
  std::ranges::sort(t, {}, &Operation::name);
  return t;
}

const char* Describe(Arg a) {
  switch (a) {
    case Arg::String:
      return "a string";
    case Arg::Int32:
      return "a whole number that fits in 32 bits";
    case Arg::Int:
      return "a whole number";
    case Arg::Bool:
      return "true or false";
    case Arg::StringList:
      return "a list of strings";
    case Arg::Object:
      return "an object";
  }
  return "";
}

bool IsWhole(const Json& v, std::int64_t lo, std::int64_t hi) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    return n >= lo && n <= hi;
  }
  return false;
}

// System calls stop a string at its first NUL, so such a path or name would
// name something other than what was asked for.
bool HoldsNul(const Json& v) { return v.get_ref<const std::string&>().find('\0') != std::string::npos; }

bool Matches(Arg a, const Json& v) {
  switch (a) {
    case Arg::String:
      return v.is_string();
    case Arg::Int32:
      return IsWhole(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case Arg::Int:
      return IsWhole(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    case Arg::Bool:
      return v.is_boolean();
    case Arg::StringList:
      return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
    case Arg::Object:
      return v.is_object();
  }
  return false;
}

}  // namespace

std::span<const OperationGroup> OperationGroups() {
  static constexpr OperationGroup kGroups[] = {
      {"advisor", AdvisorOperations},     {"appinfo", AppinfoOperations}, {"auth", AuthOperations},
      {"cleanup", CleanupOperations},     {"drivers", DriversOperations}, {"duplicates", DuplicatesOperations},
      {"health", HealthOperations},       {"mover", MoverOperations},     {"oldver", OldverOperations},
      {"overview", OverviewOperations},   {"procs", ProcsOperations},     {"startup", StartupOperations},
      {"snapshots", SnapshotsOperations}, {"state", StateOperations},     {"storage", StorageOperations},
  };
  return kGroups;
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> kTable = MakeTable();
  return kTable;
}

const Operation* FindOperation(std::string_view name) {
  const auto& t = Operations();
  auto it = std::find_if(t.begin(), t.end(), [&](const Operation& op) { return op.name == name; });
  return it == t.end() ? nullptr : &*it;
}

Status CheckArguments(const Operation& op, const Json& args) {
  std::string name(op.name);
  if (!args.is_array()) return UsageError(Strf("%s: the arguments must be a JSON list", name.c_str()));
  const std::size_t most = op.params.size();
  const std::size_t least = static_cast<std::size_t>(
      std::count_if(op.params.begin(), op.params.end(), [](const Param& p) { return !p.optional; }));
  if (args.size() < least || args.size() > most) {
    std::string want;
    for (const auto& p : op.params) want += (want.empty() ? "" : ", ") + std::string(p.name);
    std::string count = least == most ? std::to_string(most) : Strf("%zu to %zu", least, most);
    return UsageError(Strf("%s takes %s argument%s%s%s%s, got %zu", name.c_str(), count.c_str(),
                           count == "1" ? "" : "s", want.empty() ? "" : " (", want.c_str(), want.empty() ? "" : ")",
                           args.size()));
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string param(op.params[i].name);
    if (op.params[i].optional && args[i].is_null()) continue;
    if (!Matches(op.params[i].type, args[i]))
      return UsageError(
          Strf("%s: argument %zu (%s) must be %s", name.c_str(), i + 1, param.c_str(), Describe(op.params[i].type)));
    bool nul = args[i].is_string() ? HoldsNul(args[i])
                                   : args[i].is_array() && std::any_of(args[i].begin(), args[i].end(), HoldsNul);
    if (nul)
      return UsageError(
          Strf("%s: argument %zu (%s) must not hold a NUL character", name.c_str(), i + 1, param.c_str()));
  }
  return {};
}

namespace {

Result<JsonAnswer> Run(App& app, const Operation& op, const Json& args) {
  TRY_STATUS(CheckArguments(op, args));
  if (op.gated) TRY_STATUS(Guard(app));
  // Whatever an operation throws ends this call, never the program.
  try {
    return op.run(app, args);
  } catch (const std::exception& e) {
    return Fail(Strf("%s failed: %s", std::string(op.name).c_str(), e.what()));
  } catch (...) {
    return Fail(std::string(op.name) + " failed");
  }
}

}  // namespace

Result<Json> Invoke(App& app, const Operation& op, const Json& args) {
  JsonAnswer answer = TRY(Run(app, op, args));
  auto value = AnswerValue(std::move(answer));
  if (!value) return Fail(std::string(op.name) + " answered text that is not JSON");
  return std::move(*value);
}

Result<Json> Call(App& app, std::string_view name, const Json& args) {
  const Operation* op = FindOperation(name);
  if (!op) return UsageError(Strf("unknown operation %s", Quote(name).c_str()));
  return Invoke(app, *op, args);
}

Result<JsonAnswer> Dispatch(App& app, std::string_view name, const Json& args) {
  const Operation* op = FindOperation(name);
  if (!op) return UsageError(Strf("unknown operation %s", Quote(name).c_str()));
  return Run(app, *op, args);
}

}  // namespace vk
