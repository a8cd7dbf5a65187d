#pragma once
// The environment port: the process's environment variables and the folders
// the system names for it (the temporary folder, the startup folders).
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk {

// Folders the system keeps by name.
enum class KnownFolder { Startup, CommonStartup };

// Environment variables and the system's named folders.
struct Env {
  virtual ~Env() = default;
  virtual std::optional<std::string> Lookup(std::string_view name) const = 0;
  // An unset variable reads as empty.
  std::string Get(std::string_view name) const { return Lookup(name).value_or(std::string()); }
  // The temporary folder as the system names it (Windows: GetTempPath2W,
  // with its trailing backslash); empty when the system has none. Elsewhere
  // it is TMPDIR, else /tmp.
  virtual std::string TempFolder() const {
    std::string dir = Get("TMPDIR");
    return dir.empty() ? "/tmp" : dir;
  }
  // A folder the system keeps by name; "not available on this system" where it keeps none.
  virtual Result<std::string> Folder(KnownFolder) const {
    return Fail("not available on this system", kErrNotSupported);
  }
};

}  // namespace vk
