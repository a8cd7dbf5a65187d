#include "platform/automation.h"
#include "platform/native.h"

namespace vk {
namespace {

// Linux has no COM: the apartment runs, but no class can be created in it, so
// each caller words the failure as it would for a class that is missing.
struct NoApartment final : automation::Apartment {
  Result<std::unique_ptr<automation::Object>> Create(std::string_view) override {
    return Fail("not available on this system", kErrNotSupported);
  }
};

struct NoAutomation final : Automation {
  Status Run(const std::function<Status(automation::Apartment&)>& work) override {
    NoApartment apartment;
    return work(apartment);
  }
};

}  // namespace

Automation& NativeAutomation() {
  static NoAutomation a;
  return a;
}

}  // namespace vk
