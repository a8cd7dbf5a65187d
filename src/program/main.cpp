// veskari: opens the window; `veskari --no-window` prints the page's URL and
// serves until interrupted; `veskari call <Operation> [json-argument ...]`
// runs one operation through the same table and gate and prints its result.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "bridge/server.h"
#include "bridge/window.h"
#include "platform/console.h"
#include "platform/shell.h"
#include "platform/sys.h"
#include "program/analyze_image.h"
#include "program/command_line.h"
#include "program/export_ncdu.h"
#include "program/lifetime.h"
#include "program/report.h"

namespace vk::program {
namespace {

void PrintLine(std::FILE* f, std::string line) {
  line += '\n';  // one write, so lines from two threads never mix
  std::fwrite(line.data(), 1, line.size(), f);
  std::fflush(f);
}

// Bytes as they come, for a command whose output streams.
Status WriteStandardOutput(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    return Fail("couldn't write to standard output");
  return {};
}

CallOutput StandardOutput() {
  return {[](std::string line) { PrintLine(stdout, std::move(line)); },
          [](std::string line) { PrintLine(stderr, std::move(line)); }, ErrorIsTerminal()};
}

int RunWindow(bool window) {
  Sys sys = NativeSys();
  auto app = NewApp(sys);
  Lifetime life(app->lasting);
  bridge::OnInterrupt([&life] {
    if (life.Interrupt())
      PrintLine(stderr, "veskari: finishing the work under way first; press Ctrl+C again to stop at once");
  });
  auto server = bridge::Server::Start(
      *sys.crypto, [&app](const std::string& op, const Json& args) { return Dispatch(*app, op, args); });
  if (!server) {
    PrintLine(stderr, server.error().message);
    return 1;
  }
  bridge::Server& srv = **server;
  app->Startup(ShellContext{
      [shell = sys.shell](const std::string& url) { (void)shell->OpenUrl(url); },
      [&srv](const std::string& name, const Json& payload) { srv.Emit(name, payload); },
      [&life] { life.End(); },
  });
  // Renames that bring a program back happen now; the rest goes on behind the page.
  RecoverMoves(*app);
  std::string url = srv.LaunchUrl();
  // With only a default browser, the program cannot see the window close; it
  // ends once no page has held the event stream for a while.
  auto watch_pages = [&srv, &life] {
    std::thread([&srv, &life] { EndWhenNoPage([&srv] { return srv.Pages(); }, life, {}); }).detach();
  };
  if (!window) {
    PrintLine(stdout, url);
  } else {
    auto opened = bridge::OpenWindow(sys, url);
    if (!opened) {
      PrintLine(stderr, opened.error().message);
      return 1;
    }
    if (*opened) {
      // A browser that hands the page to an instance already running ends at
      // once; then the page's connection tells when the window is gone.
      std::thread([win = std::move(*opened), &life, watch_pages] {
        auto started = std::chrono::steady_clock::now();
        win->Wait();
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) {
          life.End();
        } else {
          watch_pages();
        }
      }).detach();
    } else {
      watch_pages();
    }
  }
  // The window may be gone already; a move or a cleanup under way ends whole first.
  life.Wait();
  // Other threads end with the process; everything was saved when it changed.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

// `veskari call`: the first Ctrl+C while a move or a cleanup runs lets it end
// whole; otherwise, and at the second, the program ends at once.
int RunCallCommand(const std::vector<std::string>& args) {
  struct Watch {
    std::mutex mu;  // the work is looked at while its owner cannot go
    LastingWork* work = nullptr;
    int interrupts = 0;
  };
  static Watch watch;  // the interrupt thread may outlive this call's frame
  bridge::OnInterrupt([] {
    std::lock_guard lock(watch.mu);
    if (++watch.interrupts == 1 && watch.work && watch.work->Running() > 0) {
      PrintLine(stderr, "veskari: finishing the work under way first; press Ctrl+C again to stop at once");
      return;
    }
    std::_Exit(130);
  });
  return RunCall(args, NativeSys(), StandardOutput(), [](LastingWork* w) {
    std::lock_guard lock(watch.mu);
    watch.work = w;
  });
}

int Main(int argc, char** argv) {
  AttachCallersConsole();
  std::vector<std::string> args = ProgramArguments(argc, argv);
  if (args.size() >= 2 && args[1] == "call") return RunCallCommand(args);
  if (args.size() >= 2 && args[1] == "report") return RunReport(args, NativeSys(), StandardOutput());
  if (args.size() >= 2 && args[1] == "analyze-image") return RunAnalyzeImage(args, NativeSys(), StandardOutput());
  if (args.size() >= 2 && args[1] == "export-ncdu")
    return RunExportNcdu(args, NativeSys(), StandardOutput(), WriteStandardOutput);
  if (args.size() == 1) return RunWindow(true);
  if (args.size() == 2 && args[1] == "--no-window") return RunWindow(false);
  return PrintUsage(StandardOutput(), "veskari: unknown arguments");
}

}  // namespace
}  // namespace vk::program

int main(int argc, char** argv) { return vk::program::Main(argc, argv); }
