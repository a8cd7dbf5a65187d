#include "appdir/appdir.h"

#include "base/paths.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::appdir {
namespace {

// Folder before its contents, entries in name order; links and devices are skipped.
Status copy_tree(Files& files, const std::string& from, const std::string& to) {
  TRY_STATUS(files.make_dirs(to));
  auto entries = TRY(files.list(from));
  for (const auto& e : entries) {
    std::string src = path::join({from, e.name});
    std::string dst = path::join({to, e.name});
    if (e.dir) {
      TRY_STATUS(copy_tree(files, src, dst));
    } else if (e.regular) {
      std::string data = TRY(files.read_file(src));
      TRY_STATUS(files.write_file(dst, data));
    }
  }
  return {};
}

}  // namespace

std::string config_base(const Env& env) {
#ifdef _WIN32
  std::string base = env.get("AppData");
#else
  std::string base = env.get("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::string home = env.get("HOME");
    if (!home.empty()) base = path::join({home, ".config"});
  }
#endif
  return base.empty() ? std::string(".") : base;
}

Status migrate(Files& files, const std::string& base) {
  std::string fresh = path::join({base, kName});
  std::string legacy = path::join({base, kLegacyName});
  if (exists(files, fresh)) return {};
  auto info = files.lstat(legacy);
  if (!info || !info->dir) return {};
  auto copied = copy_tree(files, legacy, fresh);
  if (!copied) {
    // Leave nothing half-copied, so the next start tries again.
    (void)files.remove_all(fresh);
    return copied;
  }
  return {};
}

std::string Locator::dir(const Env& env, Files& files) {
  std::string base = config_base(env);
  std::call_once(once_, [&] { (void)migrate(files, base); });
  return path::join({base, kName});
}

std::string Dir(const Sys& sys) {
  static Locator locator;
  return locator.dir(*sys.env, *sys.files);
}

std::string LegacyDir(const Sys& sys) { return path::join({config_base(*sys.env), kLegacyName}); }

}  // namespace vk::appdir
