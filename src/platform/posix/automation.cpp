#include "platform/automation.h"
#include "platform/native.h"

namespace vk {
namespace {

// Linux has no COM: the apartment runs, but no class can be created in it, so
// each caller words the failure as it would for a class that is missing.
struct NoApartment final : automation::Apartment {
  Result<std::unique_ptr<automation::Object>> create(std::string_view) override {
    return fail("not available on this system", kErrNotSupported);
  }
};

struct NoAutomation final : Automation {
  Status run(const std::function<Status(automation::Apartment&)>& work) override {
    NoApartment apartment;
    return work(apartment);
  }
};

}  // namespace

Automation& native_automation() {
  static NoAutomation a;
  return a;
}

}  // namespace vk
