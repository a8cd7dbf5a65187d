#pragma once
// Reading the small files of /proc and friends.
#include <string>

#include "base/error.h"

namespace vk::procfs {

// The whole of a small file, read with one open and as few reads as it takes.
Result<std::string> Read(const std::string& path);

}  // namespace vk::procfs
