#include "support/rsa_signer.h"

#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include "platform/windows/win.h"

#include <bcrypt.h>
#else
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#endif

namespace vk::test {

#ifdef _WIN32

struct RsaSigner::Impl {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  std::string n, e;
  ~Impl() {
    if (key) BCryptDestroyKey(key);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

RsaSigner::RsaSigner() : impl_(std::make_unique<Impl>()) {
  if (BCryptOpenAlgorithmProvider(&impl_->alg, BCRYPT_RSA_ALGORITHM, nullptr, 0) < 0 ||
      BCryptGenerateKeyPair(impl_->alg, &impl_->key, 2048, 0) < 0 || BCryptFinalizeKeyPair(impl_->key, 0) < 0)
    throw std::runtime_error("RSA key generation failed");
  ULONG size = 0;
  BCryptExportKey(impl_->key, nullptr, BCRYPT_RSAPUBLIC_BLOB, nullptr, 0, &size, 0);
  std::vector<UCHAR> blob(size);
  if (BCryptExportKey(impl_->key, nullptr, BCRYPT_RSAPUBLIC_BLOB, blob.data(), size, &size, 0) < 0)
    throw std::runtime_error("RSA key export failed");
  auto* hdr = reinterpret_cast<BCRYPT_RSAKEY_BLOB*>(blob.data());
  const char* p = reinterpret_cast<const char*>(blob.data() + sizeof(BCRYPT_RSAKEY_BLOB));
  impl_->e.assign(p, hdr->cbPublicExp);
  impl_->n.assign(p + hdr->cbPublicExp, hdr->cbModulus);
}

std::string RsaSigner::Sign(std::string_view data) const {
  UCHAR hash[32];
  BCRYPT_ALG_HANDLE sha = nullptr;
  BCryptOpenAlgorithmProvider(&sha, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  BCryptHash(sha, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(data.size()),
             hash, sizeof hash);
  BCryptCloseAlgorithmProvider(sha, 0);
  BCRYPT_PKCS1_PADDING_INFO pad{BCRYPT_SHA256_ALGORITHM};
  ULONG size = 0;
  BCryptSignHash(impl_->key, &pad, hash, sizeof hash, nullptr, 0, &size, BCRYPT_PAD_PKCS1);
  std::string sig(size, '\0');
  if (BCryptSignHash(impl_->key, &pad, hash, sizeof hash, reinterpret_cast<PUCHAR>(sig.data()), size, &size,
                     BCRYPT_PAD_PKCS1) < 0)
    throw std::runtime_error("RSA signing failed");
  sig.resize(size);
  return sig;
}

#else

struct RsaSigner::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

RsaSigner::RsaSigner() : impl_(std::make_unique<Impl>()) {
  impl_->key = EVP_RSA_gen(2048);
  if (!impl_->key) throw std::runtime_error("RSA key generation failed");
}

namespace {
std::string BnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}
}  // namespace

std::string RsaSigner::Sign(std::string_view data) const {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  std::size_t len = 0;
  EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, impl_->key);
  EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string sig(len, '\0');
  EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size());
  EVP_MD_CTX_free(md);
  sig.resize(len);
  return sig;
}

#endif

RsaSigner::~RsaSigner() = default;

#ifdef _WIN32
std::string RsaSigner::Modulus() const { return impl_->n; }
std::string RsaSigner::Exponent() const { return impl_->e; }
#else
std::string RsaSigner::Modulus() const { return BnParam(impl_->key, OSSL_PKEY_PARAM_RSA_N); }
std::string RsaSigner::Exponent() const { return BnParam(impl_->key, OSSL_PKEY_PARAM_RSA_E); }
#endif

}  // namespace vk::test
