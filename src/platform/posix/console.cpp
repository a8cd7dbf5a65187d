#include "platform/console.h"

namespace vk {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void AttachCallersConsole() {}

}  // namespace vk
