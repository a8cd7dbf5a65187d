#pragma once
// The Linux adapters' errors: errno turned into an Error with the Windows code of the same meaning.
#include <string_view>

#include "base/error.h"

namespace vk {

// errno as an Error: the message reads like "open /x: no such file or directory",
// and the code is the Windows code of the same meaning so rules can test it.
Error PosixError(int err, std::string_view op, std::string_view path);

}  // namespace vk
