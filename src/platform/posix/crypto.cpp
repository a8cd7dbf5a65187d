#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/crypto.h"
#include "platform/native.h"

namespace vk {
namespace {

std::string OpenSslError(const char* what) {
  char text[256];
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return what;
  ERR_error_string_n(e, text, sizeof text);
  return std::string(what) + ": " + text;
}

template <class T, void (*F)(T*)>
struct Free {
  void operator()(T* p) const { F(p); }
};
using Bignum = std::unique_ptr<BIGNUM, Free<BIGNUM, BN_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Free<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Free<OSSL_PARAM, OSSL_PARAM_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Free<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Free<EVP_MD_CTX, EVP_MD_CTX_free>>;

Bignum ToBignum(std::string_view bytes) {
  return Bignum(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

Result<Pkey> RsaKey(const RsaPublicKey& key) {
  if (key.modulus.empty() || key.exponent.empty()) return Fail("RSA key: empty modulus or exponent");
  Bignum n = ToBignum(key.modulus), e = ToBignum(key.exponent);
  ParamBuild bld(OSSL_PARAM_BLD_new());
  if (!n || !e || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
    return Fail(OpenSslError("RSA key"));
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return Fail(OpenSslError("RSA key"));
  return Pkey(raw);
}

struct OpenSslCrypto final : Crypto {
  Status Random(std::span<std::uint8_t> out) override {
    while (!out.empty()) {
      int n = static_cast<int>(std::min<std::size_t>(out.size(), INT_MAX));
      if (RAND_bytes(out.data(), n) != 1) return Fail(OpenSslError("random"));
      out = out.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  Result<Sha256Digest> Sha256(std::string_view data) override {
    Sha256Digest d{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), d.data(), &len, EVP_sha256(), nullptr) != 1 || len != d.size())
      return Fail(OpenSslError("SHA-256"));
    return d;
  }

  Result<bool> VerifyRs256(const RsaPublicKey& key, std::string_view data, std::string_view signature) override {
    Pkey pkey = TRY(RsaKey(key));
    MdCtx md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1)
      return Fail(OpenSslError("RS256 verify"));
    int rc = EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                              reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Any refusal (wrong length, wrong padding, wrong digest) is a bad signature.
    ERR_clear_error();
    return rc == 1;
  }
};

}  // namespace

Crypto& NativeCrypto() {
  static OpenSslCrypto crypto;
  return crypto;
}

}  // namespace vk
