#pragma once
// An uninstall registry in memory with the ports the module uses.
#include <optional>
#include <stdexcept>
#include <string>

#include "base/paths.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "oldver/oldver.h"
#include "platform/native.h"
#include "platform/sys.h"

namespace vk::test {

// A Windows path in the running system's syntax: elsewhere the drive goes and
// the separators turn, so "C:\Apps" is "/Apps".
inline std::string Native(std::string_view win) {
#ifdef _WIN32
  return std::string(win);
#else
  std::string p(win);
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
#endif
}

// The drive the module reports for a location on that Windows drive.
inline std::string Drive(std::string_view letter) {
#ifdef _WIN32
  return std::string(letter);
#else
  (void)letter;
  return {};
#endif
}

struct Program {
  std::string name;
  std::string version;
  std::string publisher;
  std::string uninstall = "uninst.exe /S";  // relative: never looked for
  std::string location;
  std::string date;
  std::optional<std::uint64_t> estimated;  // kilobytes
  std::optional<std::uint32_t> system;
  std::string parent;
};

struct UninstallRegistry {
  fakes::FakeRegistry registry;
  fakes::FakeEnv env;
  fakes::FakeCommands commands;
  Sys sys;

  UninstallRegistry() {
    sys.env = &env;
    sys.files = &NativeFiles();
    sys.registry = &registry;
    sys.commands = &commands;
  }

  static const oldver::UninstallSource& Source(std::string_view prefix) {
    for (const auto& s : oldver::kUninstallSources)
      if (s.prefix == prefix) return s;
    throw std::invalid_argument("no such source");
  }

  // Registers the program under the source and returns its id.
  std::string Add(std::string_view prefix, const std::string& subkey, const Program& p) {
    const auto& src = Source(prefix);
    std::string key = std::string(src.path) + "\\" + subkey;
    registry.AddKey(src.root, key);
    auto text = [&](const char* name, const std::string& v) {
      if (!v.empty()) registry.SetText(src.root, key, name, v);
    };
    text("DisplayName", p.name);
    text("DisplayVersion", p.version);
    text("Publisher", p.publisher);
    text("UninstallString", p.uninstall);
    text("InstallLocation", p.location);
    text("InstallDate", p.date);
    text("ParentKeyName", p.parent);
    if (p.estimated) registry.SetDword(src.root, key, "EstimatedSize", static_cast<std::uint32_t>(*p.estimated));
    if (p.system) registry.SetDword(src.root, key, "SystemComponent", *p.system);
    return std::string(prefix) + "|" + subkey;
  }

  void Remove(std::string_view prefix, const std::string& subkey) {
    const auto& src = Source(prefix);
    (void)registry.DeleteKey(src.root, std::string(src.path) + "\\" + subkey);
  }
};

}  // namespace vk::test
