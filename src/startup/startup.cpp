#include "startup/startup.h"

#include <algorithm>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "startup/advice.h"
#include "startup/store.h"
#include "startup/tasks.h"

namespace vk::startup {

nlohmann::ordered_json to_json(const Item& i) {
  return {{"id", i.id},           {"name", i.name},       {"command", i.command},
          {"source", i.source},   {"scope", i.scope},     {"enabled", i.enabled},
          {"requiresAdmin", i.requires_admin}, {"impact", i.impact}, {"note", i.note},
          {"recommend", i.recommend}};
}

nlohmann::ordered_json to_json(const std::vector<Item>& items) {
  if (items.empty()) return nullptr;
  auto out = nlohmann::ordered_json::array();
  for (const auto& i : items) out.push_back(to_json(i));
  return out;
}

std::vector<source> sources(FolderLookup user_folder, FolderLookup common_folder) {
  using reg::Root;
  return {
      {"hkcu-run", "Registry: HKCU\\...\\Run", Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", {},
       "Run", "user"},
      {"hklm-run", "Registry: HKLM\\...\\Run", Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
       {}, "Run", "machine"},
      // The 32-bit view through its explicit path, never a registry view flag.
      {"hklm-run32", "Registry: HKLM\\...\\Run (32-bit)", Root::LocalMachine,
       "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", {}, "Run32", "machine"},
      {"user-folder", "Startup folder (you)", Root::CurrentUser, "", std::move(user_folder), "StartupFolder", "user"},
      {"common-folder", "Startup folder (all users)", Root::LocalMachine, "", std::move(common_folder), "StartupFolder",
       "machine"},
  };
}

Result<std::vector<std::pair<std::string, std::string>>> entries(const Sys& sys, const source& src) {
  std::vector<std::pair<std::string, std::string>> out;
  if (src.run_key.empty()) {
    if (!src.folder || !sys.files) return fail(kNotAvailable, kErrNotSupported);
    std::string dir = TRY(src.folder());
    for (const FileInfo& f : TRY(sys.files->list(dir))) {
      if (f.dir || iequals(f.name, "desktop.ini")) continue;
      out.emplace_back(f.name, dir + "\\" + f.name);
    }
    return out;
  }
  if (!sys.registry) return fail(kNotAvailable, kErrNotSupported);
  auto key = TRY(sys.registry->open(src.root, src.run_key, reg::kQueryValue));
  for (const auto& name : TRY(key->value_names()))
    if (auto text = key->read_text(name)) out.emplace_back(name, std::move(*text));
  return out;
}

std::map<std::string, std::vector<std::uint8_t>> approvedFlags(const Sys& sys, const source& src) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  if (!sys.registry) return out;
  auto key = sys.registry->open(src.root, kApprovedRoot + src.approval_key, reg::kQueryValue);
  if (!key) return out;
  auto names = (*key)->value_names();
  if (!names) return out;
  for (const auto& name : *names)
    if (auto bytes = (*key)->read_binary(name)) out[lower(name)] = std::move(*bytes);
  return out;
}

bool isEnabled(std::span<const std::uint8_t> bytes) { return bytes.empty() || (bytes[0] & 1) == 0; }

std::vector<std::uint8_t> approvedValue(bool enable, const Time& now) {
  std::vector<std::uint8_t> b(12, 0);
  if (enable) {
    b[0] = 2;
    return b;
  }
  b[0] = 3;
  std::uint64_t ft = to_filetime(now);
  for (int i = 0; i < 8; ++i) b[4 + i] = static_cast<std::uint8_t>(ft >> (8 * i));
  return b;
}

std::string displayName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  if (iequals(name.substr(dot), ".lnk")) return std::string(name.substr(0, dot));
  return std::string(name);
}

Result<std::vector<Item>> List(const Sys& sys, const std::vector<source>& srcs) {
  std::vector<Item> items;
  for (const source& src : srcs) {
    auto found = entries(sys, src);
    if (!found) continue;
    auto flags = approvedFlags(sys, src);
    for (auto& [key, command] : *found) {
      Item it;
      it.id = src.id + "|" + key;
      it.name = displayName(key);
      it.command = std::move(command);
      it.source = src.label;
      it.scope = src.scope;
      auto flag = flags.find(lower(key));
      it.enabled = flag == flags.end() || isEnabled(flag->second);
      it.requires_admin = src.scope == "machine";
      items.push_back(std::move(it));
    }
  }
  if (auto tasks = listTasks(sys)) items.insert(items.end(), tasks->begin(), tasks->end());
  if (auto store = listStoreApps(sys)) items.insert(items.end(), store->begin(), store->end());
  for (Item& it : items) {
    Advice a = Advise(it.name, it.command);
    it.impact = a.impact;
    it.note = a.note;
    it.recommend = a.recommend;
  }
  std::vector<std::pair<std::string, Item>> keyed;
  keyed.reserve(items.size());
  for (Item& it : items) keyed.emplace_back(lower(it.name), std::move(it));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [k, it] : keyed) items.push_back(std::move(it));
  return items;
}

Result<std::vector<Item>> List(const Sys& sys) { return List(sys, system_sources()); }

Status SetEnabled(const Sys& sys, const std::vector<source>& srcs, std::string_view id, bool enable) {
  auto bar = id.find('|');
  if (bar == std::string_view::npos) return fail(strf("bad startup item id %s", quote(id).c_str()));
  std::string_view prefix = id.substr(0, bar), rest = id.substr(bar + 1);
  if (prefix == "task") return setTaskEnabled(sys, rest, enable);
  if (prefix == "store") return setStoreEnabled(sys, rest, enable);
  auto src = std::find_if(srcs.begin(), srcs.end(), [&](const source& s) { return s.id == prefix; });
  if (src == srcs.end()) return fail(strf("unknown startup source %s", quote(prefix).c_str()));
  if (!sys.registry) return fail(kNotAvailable, kErrNotSupported);
  auto key = sys.registry->create(src->root, kApprovedRoot + src->approval_key, reg::kSetValue);
  if (!key) {
    if (access_denied(key.error())) return fail(kNeedsAdmin, key.error().code);
    return fail(key.error());
  }
  return (*key)->write_binary(rest, approvedValue(enable, sys.clock->now()));
}

}  // namespace vk::startup
