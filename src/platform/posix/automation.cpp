#include "platform/automation.h"
#include "platform/native.h"

namespace vk {
namespace {

// Linux has no COM: every operation answers so.
struct NoAutomation final : Automation {
  Status run(const std::function<Status(automation::Apartment&)>&) override {
    return fail("not available on this system", kErrNotSupported);
  }
};

}  // namespace

Automation& native_automation() {
  static NoAutomation a;
  return a;
}

}  // namespace vk
