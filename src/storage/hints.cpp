// The lines that tell what well-known Windows and user folders are.
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "storage/storage.h"

namespace vk::storage {
namespace {

struct Hint {
  std::string_view name;    // the path's last element, lower case
  std::string_view parent;  // the element before it, when the row needs one
  std::string_view text;
};

// Rows that need a parent come first, so they win over any later row.
constexpr Hint kHints[] = {
    {"local", "appdata", "App data and caches for this PC. Cleanup clears the safe parts."},
    {"roaming", "appdata", "App settings that follow your account. Leave alone."},
    {"locallow", "appdata", "Low-privilege app data. Leave alone."},
    {"windows", "", "Windows itself. Don't delete anything here."},
    {"program files", "", "Installed programs. Use Apps or Move apps to free space."},
    {"program files (x86)", "", "Installed programs. Use Apps or Move apps to free space."},
    {"programdata", "", "Shared app data. Safe to leave."},
    {"users", "", "User accounts: documents, downloads and app data."},
    {"appdata", "", "App settings and caches. Don't delete this folder."},
    {"packages", "local", "Microsoft Store app data."},
    {"temp", "", "Temporary files. Cleanup removes old ones safely."},
    {"tmp", "", "Temporary files. Cleanup removes old ones safely."},
    {"downloads", "", "Your downloads. Old installers often pile up here."},
    {"documents", "", "Your own files."},
    {"pictures", "", "Your own files."},
    {"music", "", "Your own files."},
    {"videos", "", "Your own files."},
    {"desktop", "", "Your own files."},
    {"onedrive", "", "Synced OneDrive files. Use OneDrive's \"Free up space\" to keep them online only."},
    {"$recycle.bin", "", "The Recycle Bin. Emptying it (in Cleanup) frees this space."},
    {"system volume information", "", "System restore data, managed by Windows."},
    {"windows.old", "", "A previous Windows version. Windows can remove it for you (see suggestions)."},
    {"$windows.~bt", "", "Leftover Windows upgrade files. Windows' Disk Cleanup removes them."},
    {"$windows.~ws", "", "Leftover Windows upgrade files. Windows' Disk Cleanup removes them."},
    {"hiberfil.sys", "", "Hibernation file. Only needed for hibernate and Fast Startup."},
    {"pagefile.sys", "", "Windows virtual memory. Needed; leave alone."},
    {"swapfile.sys", "", "Windows app memory file. Leave alone."},
    {"steamapps", "", "Steam games. Steam can move them to another drive in its storage settings."},
    {"node_modules", "", "Project dependencies. They come back with npm install."},
    {".npm", "", "Developer tool cache. Downloaded again when needed."},
    {".m2", "", "Developer tool cache. Downloaded again when needed."},
    {".gradle", "", "Developer tool cache. Downloaded again when needed."},
    {".nuget", "", "Developer tool cache. Downloaded again when needed."},
    {".cargo", "", "Developer tool cache. Downloaded again when needed."},
    {"docker", "", "Docker data. Prune unused images inside Docker to free space."},
    {".docker", "", "Docker data. Prune unused images inside Docker to free space."},
};

}  // namespace

std::string Describe(std::string_view p) {
  std::string name = Lower(path::Base(p));
  std::string parent = Lower(path::Base(path::Dir(p)));
  for (const auto& h : kHints)
    if (h.name == name && (h.parent.empty() || h.parent == parent)) return std::string(h.text);
  return "";
}

}  // namespace vk::storage
