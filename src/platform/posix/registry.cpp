#include "platform/registry.h"
#include "platform/native.h"

namespace vk {
namespace {

// Linux has no registry: every call answers so, never a made-up value.
struct NoRegistry final : reg::Registry {
  Result<std::unique_ptr<reg::Key>> Open(reg::Root, std::string_view, std::uint32_t) override {
    return Fail(reg::kNoRegistry, kErrNotSupported);
  }
  Result<std::unique_ptr<reg::Key>> Create(reg::Root, std::string_view, std::uint32_t) override {
    return Fail(reg::kNoRegistry, kErrNotSupported);
  }
  Status DeleteKey(reg::Root, std::string_view) override { return Fail(reg::kNoRegistry, kErrNotSupported); }
};

}  // namespace

reg::Registry& NativeRegistry() {
  static NoRegistry r;
  return r;
}

}  // namespace vk
