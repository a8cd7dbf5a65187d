#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace vk::fakes {

// Records what would have been opened or started; can be told to fail.
struct FakeShell final : Shell {
  struct Started {
    std::string program;
    std::vector<std::string> args;
  };
  std::mutex mu;
  std::vector<std::string> opened;
  std::vector<Started> started;
  std::optional<Error> fault;

  Status OpenUrl(const std::string& url) override {
    std::lock_guard lock(mu);
    if (fault) return Fail(*fault);
    opened.push_back(url);
    return {};
  }
  Status Start(const std::string& program, const std::vector<std::string>& args) override {
    std::lock_guard lock(mu);
    if (fault) return Fail(*fault);
    started.push_back({program, args});
    return {};
  }
};

}  // namespace vk::fakes
