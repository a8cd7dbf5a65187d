#pragma once
#include <optional>

#include "platform/crypto.h"

namespace vk::fakes {

// Predictable "random" bytes (a running counter), or a failure.
struct FakeCrypto final : Crypto {
  std::uint8_t next = 0;
  std::optional<Error> fault;
  Status random(std::span<std::uint8_t> out) override {
    if (fault) return fail(*fault);
    for (auto& b : out) b = next++;
    return {};
  }
};

}  // namespace vk::fakes
