// The cleanup catalogue and the pattern expansion of its browser caches.
#include <algorithm>

#include "base/paths.h"
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"
#include "platform/env.h"
#include "platform/files.h"

namespace vk::cleanup {
namespace {

bool HasWildcard(std::string_view s) { return s.find('*') != std::string_view::npos; }

// `*` matches any run of characters; everything else matches itself exactly.
bool Match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void Expand(Files& files, const std::string& pattern, std::vector<std::string>& out) {
  if (pattern.empty()) return;
  if (!HasWildcard(pattern)) {
    if (files.Lstat(pattern)) out.push_back(pattern);
    return;
  }
  std::string dir = path::Dir(pattern);
  std::string last = path::Base(pattern);
  std::vector<std::string> folders;
  if (HasWildcard(dir)) {
    if (dir == pattern) return;  // malformed: the wildcard sits in the volume name
    Expand(files, dir, folders);
  } else {
    folders.push_back(dir);
  }
  for (const auto& folder : folders) {
    // Listing follows a link to a folder and fails for anything that is not one.
    auto entries = files.List(folder);
    if (!entries) continue;
    for (const auto& e : *entries)
      if (Match(last, e.name)) out.push_back(path::Join({folder, e.name}));
  }
}

// Only absolute paths may become roots: a relative one would resolve against
// whatever the current folder happens to be.
std::vector<std::string> AbsoluteOnly(std::vector<std::string> paths) {
  std::erase_if(paths, [](const std::string& p) { return !path::IsAbs(p); });
  return paths;
}

std::vector<std::string> Under(const std::string& base, std::initializer_list<std::string_view> tails) {
  std::vector<std::string> out;
  for (auto tail : tails) out.push_back(path::Join({base, tail}));
  return AbsoluteOnly(std::move(out));
}

// The cache folders of every profile folder: all of the first kind, then all of the next.
std::vector<std::string> BrowserCaches(Files& files, const std::string& local, std::string_view profiles,
                                       std::initializer_list<std::string_view> caches) {
  std::vector<std::string> patterns;
  for (auto cache : caches) patterns.push_back(path::Join({local, profiles, "*", cache}));
  return GlobAll(files, AbsoluteOnly(std::move(patterns)));
}

constexpr std::string_view kChromeProfiles = "Google\\Chrome\\User Data";
constexpr std::string_view kEdgeProfiles = "Microsoft\\Edge\\User Data";
constexpr std::string_view kFirefoxProfiles = "Mozilla\\Firefox\\Profiles";

// The catalogue's paths are written with "\"; on Linux they are joined with "/".
std::string Native(std::string_view windows_path) {
#ifdef _WIN32
  return std::string(windows_path);
#else
  std::string s(windows_path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
#endif
}

}  // namespace

std::string TempPath(const Env& env) { return env.TempFolder(); }

std::vector<std::string> GlobAll(Files& files, const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  for (const auto& p : patterns) Expand(files, p, out);
  return out;
}

std::string TrimTemp(std::string raw) {
  if (raw.size() > 1 && path::IsSeparator(raw.back())) {
    std::string shorter = raw.substr(0, raw.size() - 1);
    // "C:\" would become the drive-relative "C:"; "/" would become nothing.
    if (!shorter.empty() && shorter != path::VolumeName(raw)) raw = std::move(shorter);
  }
  return raw;
}

std::vector<Target> Targets(Context& ctx) {
  const Env& env = *ctx.sys.env;
  Files& files = *ctx.sys.files;
  reg::Registry* registry = ctx.sys.registry;
  const std::string local = env.Get("LOCALAPPDATA");
  std::string windows = env.Get("SystemRoot");
  if (windows.empty()) windows = Native("C:\\Windows");

  std::vector<Target> t;
  t.reserve(11);
  t.push_back({"user-temp", "Your temp files",
               "Leftovers from installers and apps in %TEMP%. Files from the last 24 hours are kept.", false, kDay,
               [&ctx] {
                 std::string temp = ctx.temp_path ? ctx.temp_path() : std::string();
                 if (temp.empty()) return std::vector<std::string>{};
                 return AbsoluteOnly({TrimTemp(std::move(temp))});
               }});
  t.push_back({"windows-temp", "Windows temp files", "System-wide temp folder. Files from the last 24 hours are kept.",
               true, kDay, [windows] { return Under(windows, {"Temp"}); }});
  t.push_back({"wu-cache", "Windows Update downloads",
               "Update packages that are already installed. Windows re-downloads anything it still needs.", true, kDay,
               [windows] { return Under(windows, {Native("SoftwareDistribution\\Download")}); },
               [registry]() -> Status {
                 if (registry && RebootPending(*registry)) return Fail(kRestartFirst);
                 return {};
               }});
  t.push_back({"chrome-cache", "Chrome cache",
               "Cached web content for all Chrome profiles. Close Chrome first for best results.", false, 0,
               [&files, local] {
                 return BrowserCaches(files, local, Native(kChromeProfiles), {"Cache", "Code Cache", "GPUCache"});
               }});
  t.push_back({"edge-cache", "Edge cache",
               "Cached web content for all Edge profiles. Close Edge first for best results.", false, 0,
               [&files, local] {
                 return BrowserCaches(files, local, Native(kEdgeProfiles), {"Cache", "Code Cache", "GPUCache"});
               }});
  t.push_back({"firefox-cache", "Firefox cache", "Cached web content for all Firefox profiles.", false, 0,
               [&files, local] { return BrowserCaches(files, local, Native(kFirefoxProfiles), {"cache2"}); }});
  t.push_back({"shader-cache", "Graphics shader caches",
               "Compiled shaders saved by DirectX, NVIDIA and AMD drivers. They rebuild on demand, so a game may "
               "stutter briefly the first time you run it afterwards.",
               false, 0, [local] {
                 return Under(local, {"D3DSCache", Native("NVIDIA\\DXCache"), Native("NVIDIA\\GLCache"),
                                      Native("AMD\\DxCache"), Native("AMD\\GLCache")});
               }});
  t.push_back(
      {"error-reports", "Windows error reports",
       "Crash and error reports Windows keeps for sending to Microsoft. Safe to remove.", true, kDay, [&env, local] {
         std::string data = env.Get("ProgramData");
         if (data.empty()) data = Native("C:\\ProgramData");
         auto roots = Under(
             data, {Native("Microsoft\\Windows\\WER\\ReportQueue"), Native("Microsoft\\Windows\\WER\\ReportArchive")});
         for (auto& r : Under(local, {Native("Microsoft\\Windows\\WER\\ReportQueue"),
                                      Native("Microsoft\\Windows\\WER\\ReportArchive")}))
           roots.push_back(std::move(r));
         return roots;
       }});
  t.push_back({"delivery-optimization", "Delivery Optimization cache",
               "Update files Windows keeps to share with other PCs. Windows downloads them again if it needs them.",
               true, kDay, [windows] {
                 return Under(windows, {Native("ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\"
                                               "DeliveryOptimization\\Cache")});
               }});
  t.push_back({"crash-dumps", "Crash dumps",
               "Memory dumps written when apps crash. Only useful for debugging those crashes.", false, 0,
               [local] { return Under(local, {"CrashDumps"}); }});
  RecycleBin* bin = ctx.bin;
  Target recycle{"recycle-bin", "Recycle Bin", "Empties the Recycle Bin on all drives. This cannot be undone.", false,
                 0};
  recycle.scan_fn = [bin]() -> Result<Measure> {
    if (!bin) return Measure{};
    return QueryRecycleBin(*bin);
  };
  recycle.clean_fn = [bin]() -> Result<Measure> {
    if (!bin) return Measure{};
    return EmptyRecycleBin(*bin);
  };
  t.push_back(std::move(recycle));
  return t;
}

}  // namespace vk::cleanup
