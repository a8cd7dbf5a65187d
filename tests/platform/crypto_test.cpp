#include "platform/crypto.h"

#include <gtest/gtest.h>

#include "platform/native.h"
#include "support/hex.h"
#include "support/rsa_signer.h"

namespace vk {
namespace {

using test::Hex;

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
