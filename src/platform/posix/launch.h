#pragma once
// Starting programs on Linux without a shell in between.
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace vk {

// Starts the program (searched on PATH when it names no folder) with the
// arguments, its standard streams on /dev/null. With `detach` it gets a
// session of its own and is reaped in the background; otherwise the caller
// waits for it with wait_process.
Result<pid_t> Launch(const std::string& program, const std::vector<std::string>& args, bool detach);

// Waits for the process to end; returns its exit status, or -1 when it was
// ended by a signal.
int WaitProcess(pid_t pid);

}  // namespace vk
