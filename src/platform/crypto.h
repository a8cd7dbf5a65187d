#pragma once
// The crypto port: random bytes, SHA-256 and RS256 verification.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An RSA public key: modulus and public exponent as big-endian bytes.
struct RsaPublicKey {
  std::string modulus;
  std::string exponent;
};

// Cryptographic primitives of the system.
struct Crypto {
  virtual ~Crypto() = default;
  // Fills the buffer from the system's cryptographic random source.
  virtual Status Random(std::span<std::uint8_t> out) = 0;
  virtual Result<Sha256Digest> Sha256(std::string_view data) = 0;
  // RSASSA-PKCS1-v1_5 with SHA-256: true when the signature of data is the key's.
  virtual Result<bool> VerifyRs256(const RsaPublicKey& key, std::string_view data, std::string_view signature) = 0;
};

}  // namespace vk
