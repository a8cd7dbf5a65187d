#pragma once
// The credentials port: secrets the system keeps for this user.
#include <string>

#include "base/error.h"

namespace vk {

// Secrets kept by the system for this user, by service and account. A read
// of an entry that does not exist fails with kErrNotFound.
struct Credentials {
  virtual ~Credentials() = default;
  virtual Result<std::string> Read(const std::string& service, const std::string& account) = 0;
  virtual Status Write(const std::string& service, const std::string& account, const std::string& secret) = 0;
  virtual Status Delete(const std::string& service, const std::string& account) = 0;
};

// What the Windows credential store accepts; every store keeps to it.
inline constexpr std::size_t kMaxSecretBytes = 2560;
inline constexpr std::size_t kMaxServiceBytes = 511;

// Refuses a secret or service name over the limits, before any store is asked.
Status CheckCredential(const std::string& service, const std::string& secret);

}  // namespace vk
