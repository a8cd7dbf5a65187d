#include "platform/commands.h"

#include "platform/cmdline.h"

namespace vk {

std::string windows_command_line(const Command& c) {
  std::string line = windows_quote_arg(c.program);
  for (const auto& a : c.args) {
    line += ' ';
    line += c.raw_args ? a : windows_quote_arg(a);
  }
  return line;
}

}  // namespace vk
