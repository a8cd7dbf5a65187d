#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"
#include "platform/env.h"

namespace vk::cleanup {

std::string TempPath(const Env& env) {
  std::string dir = env.Get("TMPDIR");
  return dir.empty() ? "/tmp" : dir;
}

}  // namespace vk::cleanup
