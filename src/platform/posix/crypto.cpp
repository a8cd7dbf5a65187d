#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "platform/crypto.h"
#include "platform/native.h"

namespace vk {
namespace {

struct OpenSslCrypto final : Crypto {
  Status random(std::span<std::uint8_t> out) override {
    while (!out.empty()) {
      int n = static_cast<int>(std::min<std::size_t>(out.size(), INT_MAX));
      if (RAND_bytes(out.data(), n) != 1) {
        char text[256];
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        return fail(std::string("random: ") + text);
      }
      out = out.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }
};

}  // namespace

Crypto& native_crypto() {
  static OpenSslCrypto crypto;
  return crypto;
}

}  // namespace vk
