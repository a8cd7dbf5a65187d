#pragma once
// A digest as lower-case hex, the form the published test vectors take.
#include <string>

#include "platform/crypto.h"

namespace vk::test {

inline std::string Hex(const Sha256Digest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : d) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

}  // namespace vk::test
