// The BCrypt adapter: random bytes, SHA-256 and RS256 signatures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "auth/oidc.h"
#include "platform/crypto.h"
#include "platform/native.h"
#include "support/hex.h"

namespace vk {
namespace {

using test::Hex;

TEST(WinCrypto, RandomFillsTheWholeBufferAndDiffersEachTime) {
  // Odd lengths, so a fill in whole words or blocks would leave the tail.
  for (std::size_t size : {1u, 33u, 4099u}) {
    std::vector<std::uint8_t> a(size, 0), b(size, 0);
    ASSERT_TRUE(NativeCrypto().Random(a)) << size;
    ASSERT_TRUE(NativeCrypto().Random(b)) << size;
    if (size == 1) continue;  // one byte may repeat by chance
    EXPECT_NE(a, b) << size;
    // 32 zero bytes at the end would mean the tail was never written.
    std::size_t tail = std::min<std::size_t>(32, size);
    EXPECT_FALSE(std::all_of(a.end() - tail, a.end(), [](auto x) { return x == 0; })) << size;
  }
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(NativeCrypto().Random(none));
}

TEST(WinCrypto, Sha256KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // A zero byte inside must be hashed, not end the input.
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& c : cases) {
    auto d = NativeCrypto().Sha256(c.input);
    ASSERT_TRUE(d) << c.input.size();
    EXPECT_EQ(Hex(*d), c.digest) << "input of " << c.input.size() << " bytes";
  }
}

// A 2048-bit key made once for these tests, as a key set publishes it, and a
// signature over a token's signing input made with its private half.
constexpr const char* kJwkN =
    "1j9CqlpPjJWFpZhIOvK6GuR87fvxz4JjQ9J1zz36KvNpC9CQ5boZwvdkxiQOR5b8g0QcgdJz6tnPURqOpmsBBnlrk0Bi2zJ1J31gvP735iPuz_"
    "CMY9sKMrn2WU-mZiSmEmj1Y5AvfaDBVPyBxvSDi4lD6svj69uCBXXuFhQBQvOCQZkXkke67slG5iCXt5x5y0JeTldWLq7Do3kLe8RFCROeqPHS"
    "WH0QWYlfzAyOjSV4qyH5RZpz_B7otJZ-p0hQQnkyO7EaYfVLyBuuJtrmtUxRvQIjA-Qla9DK1b42Z_IMOpgJ2y7fHsq6M518WC_OAg2ojAlUTbV"
    "dwsZbWfFwlQ";
constexpr const char* kJwkE = "AQAB";
constexpr const char* kSigned = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ0ZXN0In0";
constexpr const char* kSignature =
    "j2zF7f_y-TE4Wx9EEM4Tv8O0q35Xb-gHbp7SiRAW-V5mhgDdNTZCRxbEWiC-mw7IpuOYlprGSlkGtQ6RjSjN0pO56xb0Vrq2_amR19Tpf71L-"
    "85nWGk51Vq6eVy4nUqljdzIQ4_YEIIfnAmEJB_QiEPM9MVvmdQA3nJOTz1xZZCdZ9yBMGeZOR2gLLZ4GDSreHaclRQL8SUPcl6H0YhE4dVjrBA"
    "H-NfuQ4oHntryLFJhOcrJsg8Mt_ay1nLaJxTQxAF4Ce6XSabAyH13vlXkzd2kabj7r3tHIN_s2SwKhnzLWmthhvYOCUOvF4zFbo4fNImG5I5Hu"
    "GZPrMcm9Ilc8A";

const std::string kF4("\x01\x00\x01", 3);

RsaPublicKey JwkKey() { return {*auth::Base64UrlDecode(kJwkN), *auth::Base64UrlDecode(kJwkE)}; }

TEST(WinCrypto, VerifyRs256AcceptsOnlyTheKeysOwnSignature) {
  const RsaPublicKey key = JwkKey();
  const std::string sig = *auth::Base64UrlDecode(kSignature);
  ASSERT_EQ(key.modulus.size(), 256u);
  ASSERT_EQ(sig.size(), 256u);

  auto good = NativeCrypto().VerifyRs256(key, kSigned, sig);
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_TRUE(*good);

  std::string message = kSigned;
  message.back() ^= 1;
  std::string flipped = sig;
  flipped[128] ^= 0x40;
  RsaPublicKey other_exponent = key;
  other_exponent.exponent = std::string("\x03", 1);
  RsaPublicKey other_modulus = key;
  other_modulus.modulus[200] ^= 1;
  struct Case {
    const char* what;
    RsaPublicKey key;
    std::string data, signature;
  };
  const Case refused[] = {
      {"changed message", key, message, sig},
      {"changed signature", key, kSigned, flipped},
      {"signature one byte short", key, kSigned, sig.substr(1)},
      {"signature one byte long", key, kSigned, sig + '\0'},
      {"empty signature", key, kSigned, ""},
      {"other exponent", other_exponent, kSigned, sig},
      {"other modulus", other_modulus, kSigned, sig},
  };
  for (const auto& c : refused) {
    auto r = NativeCrypto().VerifyRs256(c.key, c.data, c.signature);
    EXPECT_FALSE(r && *r) << c.what;
  }
}

TEST(WinCrypto, VerifyRs256RefusesAMalformedKeyCleanly) {
  const std::string sig = *auth::Base64UrlDecode(kSignature);
  // No key at all is an error, not a verdict.
  EXPECT_FALSE(NativeCrypto().VerifyRs256(RsaPublicKey{}, kSigned, sig));
  EXPECT_FALSE(NativeCrypto().VerifyRs256(RsaPublicKey{*auth::Base64UrlDecode(kJwkN), ""}, kSigned, sig));
  EXPECT_FALSE(NativeCrypto().VerifyRs256(RsaPublicKey{"", kF4}, kSigned, sig));
  // A key too small to carry the signature may fail to import or refuse it;
  // either way nothing verifies.
  for (std::string modulus : {std::string("\x01", 1), std::string(3, '\xff'), std::string(64, '\0')}) {
    auto r = NativeCrypto().VerifyRs256(RsaPublicKey{modulus, kF4}, kSigned, sig);
    EXPECT_FALSE(r && *r) << modulus.size();
  }
}

}  // namespace
}  // namespace vk
