#pragma once
// Installed programs: the uninstall registry as a list of programs, older
// versions installed beside newer ones, and launching their own uninstallers.
// The program never deletes program files or registry entries itself.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/registry.h"

namespace vk {
struct Sys;
struct Env;
struct Files;
}  // namespace vk

namespace vk::oldver {

struct UninstallSource {
  std::string_view prefix;
  reg::Root root;
  std::string_view path;
};

// Read in this order. Opened without a registry-view flag: "lm" is the native
// 64-bit view and "lm32" reaches 32-bit programs through WOW6432Node.
inline constexpr std::array<UninstallSource, 3> kUninstallSources = {{
    {"lm", reg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {"lm32", reg::Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {"cu", reg::Root::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
}};

// Substrings of a lower-case display name that mark runtimes and other shared components.
inline constexpr std::array<std::string_view, 23> kSharedKeywords = {
    "python", "java", "jdk",     "jre",        "openjdk",         "node.js",
    "nodejs", ".net", "dotnet",  "visual c++", "redistributable", "runtime",
    "sdk",    "cuda", "directx", "vulkan",     "driver",          "go programming",
    "rust",   "ruby", "perl",    "hotfix",     "security update"};

// One installed program as its uninstall key describes it.
struct Entry {
  std::string id;           // source prefix, "|", subkey name
  std::string name;         // DisplayName
  std::string version;      // DisplayVersion
  std::string publisher;    // Publisher
  std::string uninstall;    // UninstallString
  std::string location;     // InstallLocation, trimmed of white space, then of double quotes
  std::string date;         // InstallDate
  std::uint64_t size = 0;   // EstimatedSize (kilobytes) times 1024
  bool has_parent = false;  // ParentKeyName is set: an update or part of another product
};

// One row of the Apps view.
struct App {
  std::string id;
  std::string name;
  std::string version;
  std::string publisher;
  std::uint64_t size = 0;
  std::string install_date;
  std::string drive;
  bool shared = false;
};
Json ToJson(const App& a);

// An older version installed beside a newer one.
struct Old {
  std::string id;
  std::string name;
  std::string version;
  std::string publisher;
  std::uint64_t size = 0;
  std::string newer;  // "<name> (<version>)" of the newest of its group
};
Json ToJson(const Old& o);

inline constexpr const char* kNoLongerListed = "that program is no longer listed";
inline constexpr const char* kNoLongerOlder = "that program is no longer listed as an older version";

// --- the inventory
// Every listed program of all sources; never fails, unreadable keys are skipped.
std::vector<Entry> Read(reg::Registry& registry);
// The programs for the Apps view, largest first; empty when nothing is installed or readable.
std::vector<App> ListApps(const Sys& sys);
// Looks the id up in a fresh reading and runs that program's uninstaller.
Status UninstallApp(const Sys& sys, std::string_view id);
// Whether a folder may be measured: absolute, not a volume root, not a shared root.
bool Measurable(const Env& env, std::string_view path);
// The bytes of the regular files below a folder, never entering or counting links.
std::uint64_t DirSize(Files& files, const std::string& path);
// A folder to measure and where its size goes.
struct Measure {
  std::string path;
  std::uint64_t* size;
};
// Measures each folder with dirSize on a worker of its own, at most `limit`
// at once (0: no limit), and returns when all are done.
void MeasureAll(Files& files, const std::vector<Measure>& jobs, std::size_t limit);
bool IsShared(const Entry& e);
bool IsUpdateName(std::string_view name);
// "20240131" gives "2024-01-31"; anything but a real date gives "".
std::string FormatDate(std::string_view date);

// --- old versions
std::vector<Old> Scan(const Sys& sys);
Status Uninstall(const Sys& sys, std::string_view id);
std::vector<Old> Find(const std::vector<Entry>& entries);
// "" when the entry is never grouped.
std::string GroupKey(const Entry& e);
std::string Arch(std::string_view name);
// Every run of digits; empty when there is none or one does not fit in 64 bits.
std::vector<std::int64_t> ParseVersion(std::string_view version);
int CmpVersion(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

// --- the uninstaller
// Runs the entry's uninstaller through cmd.exe and waits for it to end.
Status Launch(const Sys& sys, const Entry& e);
std::string UninstallerExe(std::string_view command);
std::string MsiUninstall(std::string_view command);
std::string QuoteCommand(std::string_view command);

}  // namespace vk::oldver
