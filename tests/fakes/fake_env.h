#pragma once
#include <map>
#include <string>

#include "platform/env.h"
#include "platform/native.h"

namespace vk::fakes {

struct FakeEnv final : Env {
  std::map<std::string, std::string, std::less<>> vars;
  FakeEnv() = default;
  FakeEnv(std::initializer_list<std::pair<const std::string, std::string>> v) : vars(v) {}
  // Points the user's configuration folder (and so the settings folder) at dir.
  void SetConfigBase(const std::string& dir) {
#ifdef _WIN32
    vars["AppData"] = dir;
#else
    vars["XDG_CONFIG_HOME"] = dir;
#endif
  }
  std::optional<std::string> Lookup(std::string_view name) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
#ifdef _WIN32
  // Windows keeps its folders outside the environment: a test sees the real ones.
  std::string TempFolder() const override { return NativeEnv().TempFolder(); }
  Result<std::string> Folder(KnownFolder id) const override { return NativeEnv().Folder(id); }
#endif
};

}  // namespace vk::fakes
