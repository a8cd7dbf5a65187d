#pragma once
#include <cstdint>
#include <span>

#include "base/error.h"

namespace vk {

// Cryptographic primitives of the system.
struct Crypto {
  virtual ~Crypto() = default;
  // Fills the buffer from the system's cryptographic random source.
  virtual Status random(std::span<std::uint8_t> out) = 0;
};

}  // namespace vk
