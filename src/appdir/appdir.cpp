#include "appdir/appdir.h"

#include "base/paths.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::appdir {
namespace {

// Folder before its contents, entries in name order; links and devices are skipped.
Status CopyTree(Files& files, const std::string& from, const std::string& to) {
  TRY_STATUS(files.MakeDirs(to));
  auto entries = TRY(files.List(from));
  for (const auto& e : entries) {
    std::string src = path::Join({from, e.name});
    std::string dst = path::Join({to, e.name});
    if (e.dir) {
      TRY_STATUS(CopyTree(files, src, dst));
    } else if (e.regular) {
      std::string data = TRY(files.ReadFile(src));
      TRY_STATUS(files.WriteFile(dst, data));
    }
  }
  return {};
}

}  // namespace

bool Known(std::string_view path) { return path::IsAbs(path); }

std::string ConfigBase(const Env& env) {
#ifdef _WIN32
  std::string base = env.Get("AppData");
#else
  std::string base = env.Get("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::string home = env.Get("HOME");
    if (!home.empty()) base = path::Join({home, ".config"});
  }
#endif
  return base.empty() ? std::string(".") : base;
}

Status Migrate(Files& files, const std::string& base) {
  std::string fresh = path::Join({base, kName});
  std::string legacy = path::Join({base, kLegacyName});
  if (Exists(files, fresh)) return {};
  auto info = files.Lstat(legacy);
  if (!info || !info->dir) return {};
  auto copied = CopyTree(files, legacy, fresh);
  if (!copied) {
    // Leave nothing half-copied, so the next start tries again.
    (void)files.RemoveAll(fresh);
    return copied;
  }
  return {};
}

std::string Locator::Dir(const Env& env, Files& files) {
  std::string base = ConfigBase(env);
  std::call_once(once_, [&] {
    if (Known(base)) (void)Migrate(files, base);
  });
  return path::Join({base, kName});
}

std::string Dir(const Sys& sys) {
  static Locator locator;
  return locator.Dir(*sys.env, *sys.files);
}

std::string LegacyDir(const Sys& sys) { return path::Join({ConfigBase(*sys.env), kLegacyName}); }

}  // namespace vk::appdir
