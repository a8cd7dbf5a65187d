#include "duplicates/duplicates_internal.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vk::duplicates {

Digest HashOf(std::span<const char> bytes) {
  XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64};
}

struct Hasher::State {
  XXH3_state_t s;
};

Hasher::Hasher() : state_(std::make_unique<State>()) { XXH3_128bits_reset(&state_->s); }
Hasher::~Hasher() = default;

void Hasher::Add(std::span<const char> bytes) { XXH3_128bits_update(&state_->s, bytes.data(), bytes.size()); }

Digest Hasher::Done() const {
  XXH128_hash_t h = XXH3_128bits_digest(&state_->s);
  return {h.low64, h.high64};
}

}  // namespace vk::duplicates
