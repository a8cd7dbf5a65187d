#pragma once
// The programs that start with Windows: three registry Run keys, two startup
// folders, scheduled tasks and Store-app startup tasks, with advice, and
// switching them off and on without touching the programs' own entries.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/registry.h"
#include "platform/sys.h"

namespace vk::startup {

struct Item {
  std::string id;  // source identifier, "|", the entry's key within the source
  std::string name;
  std::string command;
  std::string source;  // the source's label
  std::string scope;   // "user" or "machine"
  bool enabled = false;
  bool requires_admin = false;
  std::string impact;  // "low", "medium" or "high"
  std::string note;
  std::string recommend;  // "keep", "disable" or empty
};
Json ToJson(const Item& item);
// An empty list is JSON null.
Json ToJson(const std::vector<Item>& items);

// Every startup entry, sorted by lower-cased name. Never fails: a source that
// cannot be read is left out.
Result<std::vector<Item>> List(const Sys& sys);
// Writes only the entry's approval value, the task's Enabled property or the
// Store task's State.
Status SetEnabled(const Sys& sys, std::string_view id, bool enable);

// One of the five classic places.
using FolderLookup = std::function<Result<std::string>()>;
struct Source {
  std::string id;
  std::string label;
  reg::Root root;       // for a folder, where its approval values live
  std::string run_key;  // empty for a folder
  FolderLookup folder;  // empty for a registry source
  std::string approval_key;
  std::string scope;
};

// The five sources in order, with the two startup-folder lookups given.
std::vector<Source> Sources(FolderLookup user_folder, FolderLookup common_folder);
// The same with the system's startup folders (Env::Folder).
std::vector<Source> SystemSources(const Sys& sys);

// List and SetEnabled over a given source table.
Result<std::vector<Item>> List(const Sys& sys, const std::vector<Source>& srcs);
Status SetEnabled(const Sys& sys, const std::vector<Source>& srcs, std::string_view id, bool enable);

// Key within the source and command, in the order read.
Result<std::vector<std::pair<std::string, std::string>>> Entries(const Sys& sys, const Source& src);
// Approval bytes by value name, the names lower-cased (value names ignore case).
std::map<std::string, std::vector<std::uint8_t>> ApprovedFlags(const Sys& sys, const Source& src);

std::vector<std::uint8_t> ApprovedValue(bool enable, const Time& now);
bool IsEnabled(std::span<const std::uint8_t> bytes);
std::string DisplayName(std::string_view name);

inline constexpr const char* kApprovedRoot =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
inline constexpr const char* kNotAvailable = "not available on this system";
inline constexpr const char* kNeedsAdmin = "this item applies to all users; restart as admin to change it";

}  // namespace vk::startup
