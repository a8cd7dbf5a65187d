#include "platform/native.h"
#include "platform/registry.h"

namespace vk {
namespace {

// Linux has no registry: every call answers so, never a made-up value.
struct NoRegistry final : reg::Registry {
  Result<std::unique_ptr<reg::Key>> open(reg::Root, std::string_view, std::uint32_t) override {
    return fail(reg::kNoRegistry, kErrNotSupported);
  }
  Result<std::unique_ptr<reg::Key>> create(reg::Root, std::string_view, std::uint32_t) override {
    return fail(reg::kNoRegistry, kErrNotSupported);
  }
  Status delete_key(reg::Root, std::string_view) override { return fail(reg::kNoRegistry, kErrNotSupported); }
};

}  // namespace

reg::Registry& native_registry() {
  static NoRegistry r;
  return r;
}

}  // namespace vk
