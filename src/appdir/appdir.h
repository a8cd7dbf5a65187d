#pragma once
// The per-user settings folder, and the one-time copy of the folder the
// product had under its former name.
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk {
struct Env;
struct Files;
struct Sys;
}  // namespace vk

namespace vk::appdir {

inline constexpr const char* kName = "veskari";
inline constexpr const char* kLegacyName = "corvane";

// Settings are written and deleted only in a folder that is known: one
// relative to wherever the program was started is refused with these.
inline constexpr const char* kUnknown = "the settings folder is not known (AppData is not set)";
inline constexpr const char* kNothingDeleted =
    "the settings folder is not known (AppData is not set), so nothing was deleted";
inline constexpr const char* kNothingSaved =
    "the settings folder is not known (AppData is not set), so nothing was saved";

// Whether the settings folder (or a path in it) is known: a full path.
bool Known(std::string_view path);

// The user's configuration folder: AppData on Windows; XDG_CONFIG_HOME, else
// $HOME/.config, elsewhere; "." when none is known.
std::string ConfigBase(const Env& env);

// Copies base/corvane into base/veskari unless base/veskari can already be
// looked up (Locator asks only when base is known). A copy that fails
// part-way is removed again; the error is returned for tests, and callers
// ignore it.
Status Migrate(Files& files, const std::string& base);

// Resolves the settings folder, migrating on the first call only, even when
// several threads ask at once.
class Locator {
 public:
  std::string Dir(const Env& env, Files& files);

 private:
  std::once_flag once_;
};

// The settings folder of this run (one Locator for the process).
std::string Dir(const Sys& sys);
// The legacy settings folder; never migrates.
std::string LegacyDir(const Sys& sys);

}  // namespace vk::appdir
