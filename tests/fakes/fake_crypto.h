#pragma once
#include <optional>

#include "platform/crypto.h"
#include "platform/native.h"

namespace vk::fakes {

// Predictable "random" bytes (a running counter), or a failure; real digests
// and signature checks.
struct FakeCrypto final : Crypto {
  std::uint8_t next = 0;
  std::optional<Error> fault;
  Status Random(std::span<std::uint8_t> out) override {
    if (fault) return Fail(*fault);
    for (auto& b : out) b = next++;
    return {};
  }
  Result<Sha256Digest> Sha256(std::string_view data) override { return NativeCrypto().Sha256(data); }
  Result<bool> VerifyRs256(const RsaPublicKey& key, std::string_view data, std::string_view sig) override {
    return NativeCrypto().VerifyRs256(key, data, sig);
  }
};

}  // namespace vk::fakes
