#include "platform/commands.h"

namespace vk {

std::string windows_quote_arg(std::string_view arg) {
  if (arg.empty()) return "\"\"";
  bool blank = arg.find_first_of(" \t") != std::string_view::npos;
  if (!blank && arg.find('"') == std::string_view::npos) return std::string(arg);
  std::string out;
  if (blank) out += '"';
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      // Backslashes before a quote are doubled, and the quote is escaped.
      out.append(slashes + 1, '\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  if (blank) {
    out.append(slashes, '\\');  // so the closing quote is not escaped
    out += '"';
  }
  return out;
}

std::string windows_command_line(const Command& c) {
  std::string line = windows_quote_arg(c.program);
  for (const auto& a : c.args) {
    line += ' ';
    line += c.raw_args ? a : windows_quote_arg(a);
  }
  return line;
}

}  // namespace vk
