#pragma once
// The rights this process runs with, asked at the moment of each call.
#include <optional>
#include <string>

namespace vk {

struct Elevation {
  virtual ~Elevation() = default;
  // Windows: the process token is elevated. Linux: the effective user is root.
  virtual bool IsAdmin() = 0;
  // The account name (DOMAIN\name, else the SID's string form) when this
  // process's user differs from the desktop user of its session, as after
  // "Run as administrator" with an administrator's credentials; nullopt
  // otherwise, and whenever a question fails. Linux: never another account.
  virtual std::optional<std::string> OtherAccount() = 0;
};

}  // namespace vk
