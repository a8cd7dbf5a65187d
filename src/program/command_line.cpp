#include "program/command_line.h"

#include <utility>

#include "app/app.h"
#include "base/json_text.h"
#include "base/text.h"
#include "mover/mover.h"
#include "platform/shell.h"

namespace vk::program {

int PrintUsage(const CallOutput& output, const std::string& message) {
  output.err(message);
  output.err(kUsageText);
  return kExitUsage;
}

int PrintAnswer(const CallOutput& output, Result<JsonAnswer> answer) {
  if (!answer) {
    output.err(answer.error().message);
    return 1;
  }
  output.out(DumpAnswer(std::move(*answer)));
  return 0;
}

bool ForTerminalOnly(const std::string& event) { return event == "duplicates:progress"; }

int RunCall(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output,
            const std::function<void(LastingWork*)>& watch) {
  if (args.size() < 3) return PrintUsage(output, "veskari call: name an operation");
  const std::string& name = args[2];
  const Operation* op = FindOperation(name);
  if (!op) return PrintUsage(output, "unknown operation " + Quote(name));
  Json list = Json::array();
  for (std::size_t i = 3; i < args.size(); ++i) {
    auto v = ParseJson(args[i]);
    if (!v) return PrintUsage(output, name + ": argument " + std::to_string(i - 2) + " is not JSON: " + args[i]);
    list.push_back(std::move(*v));
  }
  if (auto ok = CheckArguments(*op, list); !ok) return PrintUsage(output, ok.error().message);
  auto app = NewApp(sys);
  struct Watched {
    const std::function<void(LastingWork*)>& watch;
    ~Watched() {
      if (watch) watch(nullptr);
    }
  } watched{watch};
  if (watch) watch(&app->lasting);
  // A move cut off by a crash is finished or rolled back before this call
  // sees the folders, and the command waits for it.
  RecoverMoves(*app);
  app->mover_work->Wait();
  const bool signing_in = name == "Login";
  auto open = [&output, shell = sys.shell, signing_in](const std::string& url) {
    // Printed as well, so a machine whose browser cannot be opened can still sign in.
    if (signing_in) output.err("Open this address to sign in: " + url);
    if (shell) (void)shell->OpenUrl(url);
  };
  // Progress goes to standard error as it comes, one event a line; the result stays alone on standard output.
  auto emit = [&output](const std::string& event, const Json& payload) {
    if (ForTerminalOnly(event) && !output.err_is_terminal) return;
    output.err(event + " " + DumpJson(payload));
  };
  app->Startup(ShellContext{open, emit, {}});
  return PrintAnswer(output, Dispatch(*app, name, list));
}

}  // namespace vk::program
