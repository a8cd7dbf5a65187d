#include "platform/windows/win.h"

#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "base/text.h"
#include "platform/crypto.h"
#include "platform/native.h"

namespace vk {
namespace {

struct BCryptCrypto final : Crypto {
  Status random(std::span<std::uint8_t> out) override {
    while (!out.empty()) {
      ULONG n = static_cast<ULONG>(std::min<std::size_t>(out.size(), ULONG_MAX));
      NTSTATUS st = BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
      if (st < 0) return fail(strf("random: BCryptGenRandom failed with status 0x%08lx", static_cast<unsigned long>(st)));
      out = out.subspan(n);
    }
    return {};
  }
};

}  // namespace

Crypto& native_crypto() {
  static BCryptCrypto crypto;
  return crypto;
}

}  // namespace vk
