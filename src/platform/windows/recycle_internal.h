#pragma once
// How the Recycle Bin adapter moves one item into the bin, reachable for its
// tests. The shell's headers stay out: their macros rename the bin's calls.
#include <string>

#include "base/error.h"
#include "platform/windows/win.h"

namespace vk::winrecycle {

// The file operation's flags: into the bin, never deleted for good (an item
// the bin cannot take fails at once), asking nothing and showing nothing.
extern const DWORD kFlags;

Status Recycle(const std::string& path);

}  // namespace vk::winrecycle
