#pragma once
// The environment port: the process's environment variables.
#include <optional>
#include <string>
#include <string_view>

namespace vk {

// Environment variables.
struct Env {
  virtual ~Env() = default;
  virtual std::optional<std::string> Lookup(std::string_view name) const = 0;
  // An unset variable reads as empty.
  std::string Get(std::string_view name) const { return Lookup(name).value_or(std::string()); }
};

}  // namespace vk
