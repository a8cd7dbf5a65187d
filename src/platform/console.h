#pragma once
// The console the program was started from: its command line, and its
// standard streams.
#include <string>
#include <vector>

namespace vk {

// The program's arguments in UTF-8 (Windows reads its own command line and
// leaves argc and argv aside).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Gives the program its caller's console where it has none of its own
// (Windows) and its output is not redirected already; both streams then
// carry bytes unchanged.
void AttachCallersConsole();

// Whether standard error is a terminal (Windows: a console), not a file or a pipe.
bool ErrorIsTerminal();

}  // namespace vk
