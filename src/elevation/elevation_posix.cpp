#include <unistd.h>

#include "elevation/elevation.h"

namespace vk::elevation {

bool IsAdmin() { return geteuid() == 0; }

}  // namespace vk::elevation
