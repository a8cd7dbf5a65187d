#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credentials.h"

namespace vk::fakes {

// An in-memory credential store with the Windows store's limits; each kind of
// call can be told to fail.
struct FakeCredentials final : Credentials {
  std::mutex mu;
  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::optional<Error> read_fault, write_fault, delete_fault;
  int writes = 0;

  std::optional<std::string> Get(const std::string& service, const std::string& account) {
    std::lock_guard lock(mu);
    auto it = entries.find({service, account});
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }

  Result<std::string> Read(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mu);
    if (read_fault) return Fail(*read_fault);
    auto it = entries.find({service, account});
    if (it == entries.end()) return Fail("Element not found.", kErrNotFound);
    return it->second;
  }
  Status Write(const std::string& service, const std::string& account, const std::string& secret) override {
    TRY_STATUS(CheckCredential(service, secret));
    std::lock_guard lock(mu);
    if (write_fault) return Fail(*write_fault);
    ++writes;
    entries[{service, account}] = secret;
    return {};
  }
  Status Delete(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mu);
    if (delete_fault) return Fail(*delete_fault);
    if (!entries.erase({service, account})) return Fail("Element not found.", kErrNotFound);
    return {};
  }
};

}  // namespace vk::fakes
