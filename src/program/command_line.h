#pragma once
// `veskari call <Operation> [json-argument ...]`: one operation through the
// same table and gate as the page's calls, for scripts and tests.
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_text.h"
#include "base/lasting.h"
#include "platform/sys.h"

namespace vk::program {

// Where the lines go: each call writes one whole line.
struct CallOutput {
  // By value, so a large answer is moved to the writer rather than copied.
  std::function<void(std::string line)> out;  // the result alone
  std::function<void(std::string line)> err;  // progress, messages, the sign-in address
  bool err_is_terminal = false;               // a person reads `err`: frequent progress goes there too
};

// Events sent many times a second, which only a person at a terminal wants to see.
bool ForTerminalOnly(const std::string& event);

inline constexpr int kExitUsage = 2;
inline constexpr const char* kUsageText =
    "usage: veskari [--no-window]\n       veskari call <Operation> [json-argument ...]\n"
    "       veskari analyze-image IMAGE [FOLDER] [--largest [N]]\n"
    "       veskari export-ncdu FOLDER [FILE]\n"
    "       veskari report [--format json|prometheus] [--summary] [--drivers]";

// The usage error: the message, then the usage text; answers kExitUsage.
int PrintUsage(const CallOutput& output, const std::string& message);
// A command's answer: the result alone and 0, or the failure's message and 1.
int PrintAnswer(const CallOutput& output, Result<JsonAnswer> answer);

// Runs the operation named by args[2] with the JSON values that follow (args
// as the program received them). Answers the exit status: 0 with the result
// printed, 1 with the failure's message, kExitUsage for a wrong call.
// `watch` is told of the work that must not be cut off (a move, a cleanup)
// while the call runs, and of null before that work's owner goes.
int RunCall(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output,
            const std::function<void(LastingWork*)>& watch = {});

}  // namespace vk::program
