#pragma once
// Starting a program as Explorer does, through ShellExecuteExW: Windows asks
// the user for administrator rights when the program's manifest requires them,
// where CreateProcess would fail with ERROR_ELEVATION_REQUIRED.
#include "platform/windows/win.h"

#include <shellapi.h>

#include <string>

#include "platform/commands.h"

namespace vk {

// What ShellExecuteExW is given for a command.
struct ShellStart {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;  // the arguments, quoted as on a command line
  std::wstring directory;   // empty: this process's working folder
  ULONG mask = 0;
};

ShellStart ShellStartFor(const Command& c);

// Starts it without waiting. A prompt the user declines fails with ERROR_CANCELLED.
Status RunShellStart(const ShellStart& s, std::string_view program);

}  // namespace vk
