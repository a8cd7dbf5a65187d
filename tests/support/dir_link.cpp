#include "support/dir_link.h"

#include "base/paths.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/volumes.h"

namespace vk::test {

bool MakeDirLink(const std::string& target, const std::string& link) {
  (void)NativeFiles().MakeDirs(path::Dir(link));
  return NativeVolumes().MakeLink(link, target).has_value();
}

}  // namespace vk::test
