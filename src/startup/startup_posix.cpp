#include "startup/startup.h"

namespace vk::startup {

// Linux has no startup folders, registry, Task Scheduler or Store: the list
// is empty and nothing can be switched.
Status SetEnabled(const Sys&, std::string_view, bool) { return Fail(kNotAvailable, kErrNotSupported); }

}  // namespace vk::startup
