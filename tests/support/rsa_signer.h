#pragma once
// An RSA key made for one test, to sign tokens as a provider would.
#include <memory>
#include <string>
#include <string_view>

namespace vk::test {

class RsaSigner {
 public:
  RsaSigner();  // a fresh 2048-bit key
  ~RsaSigner();
  // Modulus and public Exponent, big-endian bytes.
  std::string Modulus() const;
  std::string Exponent() const;
  // RSASSA-PKCS1-v1_5 with SHA-256.
  std::string Sign(std::string_view data) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::test
