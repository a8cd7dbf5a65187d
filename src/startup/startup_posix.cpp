#include "startup/startup.h"

namespace vk::startup {

// Linux has no startup folders, registry, Task Scheduler or Store: the list
// is empty and nothing can be switched.
std::vector<source> system_sources() {
  auto none = []() -> Result<std::string> { return fail(kNotAvailable, kErrNotSupported); };
  return sources(none, none);
}

Status SetEnabled(const Sys&, std::string_view, bool) { return fail(kNotAvailable, kErrNotSupported); }

}  // namespace vk::startup
