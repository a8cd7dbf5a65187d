#include "platform/commands.h"

#include "platform/cmdline.h"

namespace vk {

std::string WindowsArguments(const Command& c) {
  std::string line;
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    if (i > 0) line += ' ';
    line += c.raw_args ? c.args[i] : WindowsQuoteArg(c.args[i]);
  }
  return line;
}

std::string WindowsCommandLine(const Command& c) {
  std::string line = WindowsQuoteArg(c.program);
  if (!c.args.empty()) line += ' ' + WindowsArguments(c);
  return line;
}

}  // namespace vk
