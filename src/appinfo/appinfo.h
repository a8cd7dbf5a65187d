#pragma once
// How this copy of the program is installed, and whether the product's web
// site offers a newer version.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vk {
struct Env;
struct Sys;
namespace reg {
struct Registry;
}
}  // namespace vk

namespace vk::appinfo {

// The program version, fixed when it is built.
inline constexpr const char* kVersion = VESKARI_VERSION;

// Where setup registers the program (HKEY_LOCAL_MACHINE).
inline constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veskari";
// The program setup writes beside veskari.exe.
inline constexpr const char* kUninstaller = "uninstall.exe";

inline constexpr std::chrono::seconds kUpdateDeadline{8};
// Only this much of the manifest is read.
inline constexpr std::size_t kManifestLimit = 65536;

// Redirects the update check follows, each to https (or, from a site on this
// machine, to this machine).
inline constexpr int kMaxRedirects = 5;

inline constexpr const char* kUnreachable = "couldn't reach the update server. Check your connection";
inline constexpr const char* kTooManyRedirects = "the update server redirected too many times";
inline constexpr const char* kInsecureRedirect = "the update server redirected to an insecure address";
inline constexpr const char* kUnreadable = "the update information was not readable";
inline constexpr const char* kSetupCancelled = "setup was cancelled";
inline constexpr const char* kNotInstalled =
    "this copy was not installed with setup, so there is nothing to change here";

struct Install {
  bool installed = false;
  std::string dir;
  std::string exe;
  bool has_uninstall = false;
  std::string settings_dir;
};

struct AppInfo {
  std::string version;
  bool admin = false;
  Install install;
};

struct Update {
  std::string current;
  std::string latest;
  bool available = false;
  std::string date;
  std::string url;
};

Json ToJson(const Install& i);
Json ToJson(const AppInfo& a);
Json ToJson(const Update& u);

// The product's web site without a trailing slash: VESKARI_SITE from the
// environment when it holds an http or https address, else the build's.
std::string Site(const Env& env);
// The download page: the site followed by "/#download".
std::string DownloadPage(const Env& env);

// How this copy is installed.
Result<Install> Current(const Sys& sys);

// The folder setup registered, or empty.
std::string RegisteredDir(reg::Registry& registry);

// Whether the registered folder names `dir`: both cleaned as paths, compared
// without regard to letter case.
bool SameFolder(std::string_view registered, std::string_view dir);

// Fetches the manifest of the site, following up to five redirects, and
// compares its version with `current`.
Result<Update> CheckUpdate(const Sys& sys, std::string_view current,
                           std::chrono::milliseconds deadline = kUpdateDeadline, std::stop_token stop = {});

// The numbers of a version text: "v0.2.10" gives 0, 2, 10; reading stops at
// the first piece that is not a number.
std::vector<std::int64_t> Parts(std::string_view version);

// Whether `latest` is a higher version than `current` (missing places count as 0).
bool Newer(std::string_view latest, std::string_view current);

}  // namespace vk::appinfo
