#pragma once
// Windows command lines: a program's arguments travel as one text that the
// program splits again, so each argument is quoted by the rules that split it.
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// One argument quoted the way CommandLineToArgvW reads it back unchanged.
std::string WindowsQuoteArg(std::string_view arg);

// The program and its arguments joined with spaces, each quoted.
std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace vk
