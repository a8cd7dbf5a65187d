#include "platform/windows/win.h"

#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "base/text.h"
#include "platform/crypto.h"
#include "platform/native.h"

namespace vk {
namespace {

std::unexpected<Error> BCryptFailed(const char* what, NTSTATUS st) {
  return Fail(Strf("%s failed with status 0x%08lx", what, static_cast<unsigned long>(st)));
}

struct Algorithm {
  BCRYPT_ALG_HANDLE h = nullptr;
  ~Algorithm() {
    if (h) BCryptCloseAlgorithmProvider(h, 0);
  }
};
struct Key {
  BCRYPT_KEY_HANDLE h = nullptr;
  ~Key() {
    if (h) BCryptDestroyKey(h);
  }
};

struct BCryptCrypto final : Crypto {
  Status Random(std::span<std::uint8_t> out) override {
    while (!out.empty()) {
      ULONG n = static_cast<ULONG>(std::min<std::size_t>(out.size(), ULONG_MAX));
      NTSTATUS st = BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
      if (st < 0)
        return Fail(Strf("random: BCryptGenRandom failed with status 0x%08lx", static_cast<unsigned long>(st)));
      out = out.subspan(n);
    }
    return {};
  }

  Result<Sha256Digest> Sha256(std::string_view data) override {
    Algorithm alg;
    NTSTATUS st = BCryptOpenAlgorithmProvider(&alg.h, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (st < 0) return BCryptFailed("SHA-256", st);
    Sha256Digest d{};
    st = BCryptHash(alg.h, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                    static_cast<ULONG>(data.size()), d.data(), static_cast<ULONG>(d.size()));
    if (st < 0) return BCryptFailed("SHA-256", st);
    return d;
  }

  Result<bool> VerifyRs256(const RsaPublicKey& key, std::string_view data, std::string_view signature) override {
    if (key.modulus.empty() || key.exponent.empty()) return Fail("RSA key: empty modulus or exponent");
    Sha256Digest digest = TRY(Sha256(data));
    // BCRYPT_RSAKEY_BLOB followed by the exponent and the modulus, big-endian.
    std::vector<UCHAR> blob(sizeof(BCRYPT_RSAKEY_BLOB) + key.exponent.size() + key.modulus.size());
    auto* hdr = reinterpret_cast<BCRYPT_RSAKEY_BLOB*>(blob.data());
    hdr->Magic = BCRYPT_RSAPUBLIC_MAGIC;
    hdr->BitLength = static_cast<ULONG>(key.modulus.size() * 8);
    hdr->cbPublicExp = static_cast<ULONG>(key.exponent.size());
    hdr->cbModulus = static_cast<ULONG>(key.modulus.size());
    std::copy(key.exponent.begin(), key.exponent.end(), blob.begin() + sizeof(BCRYPT_RSAKEY_BLOB));
    std::copy(key.modulus.begin(), key.modulus.end(),
              blob.begin() + static_cast<std::ptrdiff_t>(sizeof(BCRYPT_RSAKEY_BLOB) + key.exponent.size()));
    Algorithm alg;
    NTSTATUS st = BCryptOpenAlgorithmProvider(&alg.h, BCRYPT_RSA_ALGORITHM, nullptr, 0);
    if (st < 0) return BCryptFailed("RSA", st);
    Key k;
    st = BCryptImportKeyPair(alg.h, nullptr, BCRYPT_RSAPUBLIC_BLOB, &k.h, blob.data(), static_cast<ULONG>(blob.size()),
                             0);
    if (st < 0) return BCryptFailed("RSA key", st);
    BCRYPT_PKCS1_PADDING_INFO pad{BCRYPT_SHA256_ALGORITHM};
    st = BCryptVerifySignature(k.h, &pad, digest.data(), static_cast<ULONG>(digest.size()),
                               reinterpret_cast<PUCHAR>(const_cast<char*>(signature.data())),
                               static_cast<ULONG>(signature.size()), BCRYPT_PAD_PKCS1);
    // Any refusal (wrong length, wrong padding, wrong digest) is a bad signature.
    return st >= 0;
  }
};

}  // namespace

Crypto& NativeCrypto() {
  static BCryptCrypto crypto;
  return crypto;
}

}  // namespace vk
