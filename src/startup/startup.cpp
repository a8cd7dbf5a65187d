#include "startup/startup.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/files.h"
#include "startup/advice.h"
#include "startup/store.h"
#include "startup/tasks.h"

namespace vk::startup {

Json ToJson(const Item& i) {
  return {{"id", i.id},
          {"name", i.name},
          {"command", i.command},
          {"source", i.source},
          {"scope", i.scope},
          {"enabled", i.enabled},
          {"requiresAdmin", i.requires_admin},
          {"impact", i.impact},
          {"note", i.note},
          {"recommend", i.recommend}};
}

Json ToJson(const std::vector<Item>& items) { return ListOrNull(items); }

std::vector<Source> Sources(FolderLookup user_folder, FolderLookup common_folder) {
  using reg::Root;
  return {
      {"hkcu-run",
       "Registry: HKCU\\...\\Run",
       Root::CurrentUser,
       "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
       {},
       "Run",
       "user"},
      {"hklm-run",
       "Registry: HKLM\\...\\Run",
       Root::LocalMachine,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
       {},
       "Run",
       "machine"},
      // The 32-bit view through its explicit path, never a registry view flag.
      {"hklm-run32",
       "Registry: HKLM\\...\\Run (32-bit)",
       Root::LocalMachine,
       "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
       {},
       "Run32",
       "machine"},
      {"user-folder", "Startup folder (you)", Root::CurrentUser, "", std::move(user_folder), "StartupFolder", "user"},
      {"common-folder", "Startup folder (all users)", Root::LocalMachine, "", std::move(common_folder), "StartupFolder",
       "machine"},
  };
}

Result<std::vector<std::pair<std::string, std::string>>> Entries(const Sys& sys, const Source& src) {
  std::vector<std::pair<std::string, std::string>> out;
  if (src.run_key.empty()) {
    if (!src.folder || !sys.files) return Fail(kNotAvailable, kErrNotSupported);
    std::string dir = TRY(src.folder());
    for (const FileInfo& f : TRY(sys.files->List(dir))) {
      if (f.dir || IEquals(f.name, "desktop.ini")) continue;
      out.emplace_back(f.name, dir + "\\" + f.name);
    }
    return out;
  }
  if (!sys.registry) return Fail(kNotAvailable, kErrNotSupported);
  auto key = TRY(sys.registry->Open(src.root, src.run_key, reg::kQueryValue));
  for (const auto& name : TRY(key->ValueNames()))
    if (auto text = key->ReadText(name)) out.emplace_back(name, std::move(*text));
  return out;
}

std::map<std::string, std::vector<std::uint8_t>> ApprovedFlags(const Sys& sys, const Source& src) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  if (!sys.registry) return out;
  auto key = sys.registry->Open(src.root, kApprovedRoot + src.approval_key, reg::kQueryValue);
  if (!key) return out;
  auto names = (*key)->ValueNames();
  if (!names) return out;
  for (const auto& name : *names)
    if (auto bytes = (*key)->ReadBinary(name)) out[Lower(name)] = std::move(*bytes);
  return out;
}

bool IsEnabled(std::span<const std::uint8_t> bytes) { return bytes.empty() || (bytes[0] & 1) == 0; }

std::vector<std::uint8_t> ApprovedValue(bool enable, const Time& now) {
  std::vector<std::uint8_t> b(12, 0);
  if (enable) {
    b[0] = 2;
    return b;
  }
  b[0] = 3;
  std::uint64_t ft = ToFiletime(now);
  for (int i = 0; i < 8; ++i) b[4 + i] = static_cast<std::uint8_t>(ft >> (8 * i));
  return b;
}

std::string DisplayName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  if (IEquals(name.substr(dot), ".lnk")) return std::string(name.substr(0, dot));
  return std::string(name);
}

Result<std::vector<Item>> List(const Sys& sys, const std::vector<Source>& srcs) {
  std::vector<Item> items;
  for (const Source& src : srcs) {
    auto found = Entries(sys, src);
    if (!found) continue;
    auto flags = ApprovedFlags(sys, src);
    for (auto& [key, command] : *found) {
      Item it;
      it.id = src.id + "|" + key;
      it.name = DisplayName(key);
      it.command = std::move(command);
      it.source = src.label;
      it.scope = src.scope;
      auto flag = flags.find(Lower(key));
      it.enabled = flag == flags.end() || IsEnabled(flag->second);
      it.requires_admin = src.scope == "machine";
      items.push_back(std::move(it));
    }
  }
  if (auto tasks = ListTasks(sys)) items.insert(items.end(), tasks->begin(), tasks->end());
  if (auto store = ListStoreApps(sys)) items.insert(items.end(), store->begin(), store->end());
  for (Item& it : items) {
    Advice a = Advise(it.name, it.command);
    it.impact = a.impact;
    it.note = a.note;
    it.recommend = a.recommend;
  }
  std::vector<std::pair<std::string, Item>> keyed;
  keyed.reserve(items.size());
  for (Item& it : items) keyed.emplace_back(Lower(it.name), std::move(it));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [k, it] : keyed) items.push_back(std::move(it));
  return items;
}

std::vector<Source> SystemSources(const Sys& sys) {
  auto lookup = [env = sys.env](KnownFolder id) -> FolderLookup {
    return [env, id]() -> Result<std::string> {
      if (!env) return Fail(kNotAvailable, kErrNotSupported);
      return env->Folder(id);
    };
  };
  return Sources(lookup(KnownFolder::Startup), lookup(KnownFolder::CommonStartup));
}

Result<std::vector<Item>> List(const Sys& sys) { return List(sys, SystemSources(sys)); }

Status SetEnabled(const Sys& sys, const std::vector<Source>& srcs, std::string_view id, bool enable) {
  auto bar = id.find('|');
  if (bar == std::string_view::npos) return Fail(Strf("bad startup item id %s", Quote(id).c_str()));
  std::string_view prefix = id.substr(0, bar), rest = id.substr(bar + 1);
  if (prefix == "task") return SetTaskEnabled(sys, rest, enable);
  if (prefix == "store") return SetStoreEnabled(sys, rest, enable);
  auto src = std::find_if(srcs.begin(), srcs.end(), [&](const Source& s) { return s.id == prefix; });
  if (src == srcs.end()) return Fail(Strf("unknown startup source %s", Quote(prefix).c_str()));
  if (!sys.registry) return Fail(kNotAvailable, kErrNotSupported);
  auto key = sys.registry->Create(src->root, kApprovedRoot + src->approval_key, reg::kSetValue);
  if (!key) {
    if (AccessDenied(key.error())) return Fail(kNeedsAdmin, key.error().code);
    return Fail(key.error());
  }
  return (*key)->WriteBinary(rest, ApprovedValue(enable, sys.clock->Now()));
}

}  // namespace vk::startup
