#include "platform/cmdline.h"

namespace vk {

std::string WindowsQuoteArg(std::string_view arg) {
  if (arg.empty()) return "\"\"";
  bool space = arg.find_first_of(" \t") != std::string_view::npos;
  bool special = arg.find_first_of("\"\\") != std::string_view::npos;
  if (!space && !special) return std::string(arg);
  std::string out;
  out.reserve(arg.size() + 2);
  if (!special) {
    out += '"';
    out += arg;
    out += '"';
    return out;
  }
  // Backslashes are literal except before a quote, where each one is doubled
  // and the quote itself escaped; so are those before the closing quote.
  if (space) out += '"';
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      out.append(slashes + 1, '\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  if (space) {
    out.append(slashes, '\\');
    out += '"';
  }
  return out;
}

std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = WindowsQuoteArg(program);
  for (const auto& a : args) {
    line += ' ';
    line += WindowsQuoteArg(a);
  }
  return line;
}

}  // namespace vk
