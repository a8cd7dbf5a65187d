#pragma once
// A link to a folder as the mover makes one: a directory junction on Windows,
// a symbolic link elsewhere. False where the file system refuses.
#include <string>

namespace vk::test {

bool MakeDirLink(const std::string& target, const std::string& link);

}  // namespace vk::test
