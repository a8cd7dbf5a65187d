#pragma once
// The real file system for reading; every call that would change it is
// refused and its path kept, so a test sees what a rule tried to change.
#include <mutex>
#include <string>
#include <vector>

#include "fakes/forwarding_files.h"

namespace vk::fakes {

struct RefusingFiles final : ForwardingFiles {
  explicit RefusingFiles(Files& r) : ForwardingFiles(r) {}

  std::vector<std::string> Changes() {
    std::lock_guard lock(mu_);
    return changes_;
  }

  Status MakeDirs(const std::string& p) override { return Refuse(p); }
  Status WriteFile(const std::string& p, std::string_view) override { return Refuse(p); }
  Status Rename(const std::string& from, const std::string&) override { return Refuse(from); }
  Status Remove(const std::string& p) override { return Refuse(p); }
  Status RemoveAll(const std::string& p) override { return Refuse(p); }

 private:
  Status Refuse(const std::string& p) {
    std::lock_guard lock(mu_);
    changes_.push_back(p);
    return Fail("refused by the test: " + p, kErrAccessDenied);
  }

  std::mutex mu_;
  std::vector<std::string> changes_;
};

}  // namespace vk::fakes
