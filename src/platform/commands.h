#pragma once
// The commands port: programs run hidden with a deadline, or started without waiting.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vk {

// One program to start.
struct Command {
  // A name without a folder is found on the system's search path.
  std::string program;
  // Windows: each argument is quoted by the usual command-line rules, unless
  // raw_args is set; then they are put on the command line exactly as written,
  // separated by blanks (for cmd.exe, whose quoting rules are its own).
  // Elsewhere the arguments are passed as they are.
  std::vector<std::string> args;
  bool raw_args = false;
  std::string dir;  // working folder; empty: this process's
  // run: the program and everything it started are killed when this has passed.
  std::optional<std::chrono::milliseconds> timeout;
  // run, Windows: the program and everything it started are killed when this
  // process ends, however it ends (a job that dies with its last handle), so
  // nothing goes on writing where a later start cleans up.
  bool ends_with_caller = false;
};

struct CommandResult {
  std::uint32_t exit_code = 0;
  std::string output;      // standard output and standard error as they came, through one pipe
  bool timed_out = false;  // killed at the timeout
};

// Starting programs.
struct Commands {
  virtual ~Commands() = default;
  // Runs the program with no window, stdin empty, and waits for it to end and
  // for its output to close. An error only when it could not be started.
  virtual Result<CommandResult> Run(const Command& c) = 0;
  // Starts the program as a user would (its windows shown) and does not wait.
  // On Windows this goes through the shell, as Explorer starts programs, so
  // the user is asked for administrator rights when the program's manifest
  // requires them; declining that prompt fails with kErrCancelled.
  virtual Status Start(const Command& c) = 0;
};

// The command line CreateProcess receives for the command on Windows.
std::string WindowsCommandLine(const Command& c);
// The same without the program: what the shell takes as the parameters.
std::string WindowsArguments(const Command& c);

}  // namespace vk
