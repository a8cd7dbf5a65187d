#include "startup/startup.h"

namespace vk::startup {

Status SetEnabled(const Sys& sys, std::string_view id, bool enable) {
  return SetEnabled(sys, SystemSources(sys), id, enable);
}

}  // namespace vk::startup
