#include "platform/wmi.h"
#include "platform/native.h"

namespace vk {
namespace {

// Linux has no WMI.
struct NoWmi final : Wmi {
  Result<std::vector<wmi::Row>> Query(std::string_view) override {
    return Fail("not available on this system", kErrNotSupported);
  }
};

}  // namespace

Wmi& NativeWmi() {
  static NoWmi w;
  return w;
}

}  // namespace vk
