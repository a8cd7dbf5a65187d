#include "platform/crypto.h"

#include <gtest/gtest.h>

#include "platform/native.h"
#include "support/rsa_signer.h"

namespace vk {
namespace {

std::string Hex(const Sha256Digest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : d) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

TEST(Crypto, Sha256) {
  EXPECT_EQ(Hex(*NativeCrypto().Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(*NativeCrypto().Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, VerifyRs256) {
  test::RsaSigner signer, other;
  RsaPublicKey key{signer.Modulus(), signer.Exponent()};
  std::string sig = signer.Sign("header.payload");
  EXPECT_TRUE(*NativeCrypto().VerifyRs256(key, "header.payload", sig));
  EXPECT_FALSE(*NativeCrypto().VerifyRs256(key, "header.payloaD", sig));
  EXPECT_FALSE(*NativeCrypto().VerifyRs256(key, "header.payload", other.Sign("header.payload")));
  std::string flipped = sig;
  flipped[10] ^= 1;
  EXPECT_FALSE(*NativeCrypto().VerifyRs256(key, "header.payload", flipped));
  auto shorter = NativeCrypto().VerifyRs256(key, "header.payload", sig.substr(1));
  EXPECT_FALSE(shorter && *shorter);
  EXPECT_FALSE(NativeCrypto().VerifyRs256(RsaPublicKey{}, "x", sig));
}

}  // namespace
}  // namespace vk
