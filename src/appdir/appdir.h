#pragma once
// The per-user settings folder, and the one-time copy of the folder the
// product had under its former name.
#include <mutex>
#include <string>

#include "base/error.h"

namespace vk {
struct Env;
struct Files;
struct Sys;
}  // namespace vk

namespace vk::appdir {

inline constexpr const char* kName = "veskari";
inline constexpr const char* kLegacyName = "corvane";

// The user's configuration folder: AppData on Windows; XDG_CONFIG_HOME, else
// $HOME/.config, elsewhere; "." when none is known.
std::string ConfigBase(const Env& env);

// Copies base/corvane into base/veskari unless base/veskari can already be
// looked up. A copy that fails part-way is removed again; the error is
// returned for tests, and callers ignore it.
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
