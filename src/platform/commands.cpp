#include "platform/commands.h"

#include "platform/cmdline.h"

namespace vk {

std::string WindowsCommandLine(const Command& c) {
  std::string line = WindowsQuoteArg(c.program);
  for (const auto& a : c.args) {
    line += ' ';
    line += c.raw_args ? a : WindowsQuoteArg(a);
  }
  return line;
}

}  // namespace vk
