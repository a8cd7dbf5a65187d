// veskari: opens the window; `veskari --no-window` prints the page's URL and
// serves until interrupted; `veskari call <Operation> [json-argument ...]`
// runs one operation through the same table and gate and prints its result.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/mover_ops.h"
#include "base/text.h"
#include "bridge/server.h"
#include "bridge/window.h"
#include "platform/shell.h"
#include "platform/sys.h"

#ifdef _WIN32
#include "platform/windows/win.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  // The console code page is not UTF-8 everywhere; the wide command line is exact.
  (void)argc;
  (void)argv;
  std::vector<std::string> out;
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 0; wargv && i < n; ++i) out.push_back(vk::Narrow(wargv[i]));
  if (wargv) LocalFree(wargv);
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

void AttachConsole() {
#ifdef _WIN32
  // A GUI program has no console of its own; borrow the caller's when its
  // output is not already redirected.
  if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr || GetStdHandle(STD_ERROR_HANDLE) == nullptr) {
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
      if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr) std::freopen("CONOUT$", "w", stdout);
      if (GetStdHandle(STD_ERROR_HANDLE) == nullptr) std::freopen("CONOUT$", "w", stderr);
    }
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void PrintLine(std::FILE* f, const std::string& text) {
  std::string line = text + '\n';  // one write, so lines from two threads never mix
  std::fwrite(line.data(), 1, line.size(), f);
  std::fflush(f);
}

vk::CallOutput StandardOutput() {
  return {[](const std::string& line) { PrintLine(stdout, line); },
          [](const std::string& line) { PrintLine(stderr, line); }};
}

// The run ends once, from whichever thread asks first.
class Ending {
 public:
  void End() {
    std::lock_guard lock(mu_);
    ended_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ended_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool ended_ = false;
};

// With only a default browser, the program cannot see the window close; it
// ends once no page has held the event stream for 10 seconds. The first page
// gets longer to arrive, since a browser may take a while to start.
void EndWhenNoPage(const vk::bridge::Server& server, Ending& ending) {
  using Clock = std::chrono::steady_clock;
  std::thread([&server, &ending] {
    bool seen = false;
    auto last = Clock::now();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (server.Pages() > 0) {
        seen = true;
        last = Clock::now();
      } else if (Clock::now() - last > (seen ? std::chrono::seconds(10) : std::chrono::seconds(60))) {
        ending.End();
        return;
      }
    }
  }).detach();
}

int RunWindow(bool window) {
  Ending ending;
  vk::bridge::OnInterrupt([&ending] { ending.End(); });
  vk::Sys sys = vk::NativeSys();
  auto app = vk::NewApp(sys);
  auto server = vk::bridge::Server::Start(
      *sys.crypto, [&app](const std::string& op, const vk::Json& args) { return vk::Call(*app, op, args); });
  if (!server) {
    PrintLine(stderr, server.error().message);
    return 1;
  }
  vk::bridge::Server& srv = **server;
  app->Startup(vk::ShellContext{
      [shell = sys.shell](const std::string& url) { (void)shell->OpenUrl(url); },
      [&srv](const std::string& name, const vk::Json& payload) { srv.Emit(name, payload); },
      [&ending] { ending.End(); },
  });
  // Renames that bring a program back happen now; the rest goes on behind the page.
  vk::RecoverMoves(*app);
  std::string url = srv.LaunchUrl();
  if (!window) {
    PrintLine(stdout, url);
  } else {
    auto opened = vk::bridge::OpenWindow(sys, url);
    if (!opened) {
      PrintLine(stderr, opened.error().message);
      return 1;
    }
    if (*opened) {
      // A browser that hands the page to an instance already running ends at
      // once; then the page's connection tells when the window is gone.
      std::thread([win = std::move(*opened), &srv, &ending] {
        auto started = std::chrono::steady_clock::now();
        win->Wait();
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) {
          ending.End();
        } else {
          EndWhenNoPage(srv, ending);
        }
      }).detach();
    } else {
      EndWhenNoPage(srv, ending);
    }
  }
  ending.Wait();
  // Work still running on other threads ends with the process; everything
  // was saved when it changed.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  AttachConsole();
  std::vector<std::string> args = Arguments(argc, argv);
  if (args.size() >= 2 && args[1] == "call") return vk::RunCall(args, vk::NativeSys(), StandardOutput());
  if (args.size() >= 2 && args[1] == "analyze-image")
    return vk::RunAnalyzeImage(args, vk::NativeSys(), StandardOutput());
  if (args.size() == 1) return RunWindow(true);
  if (args.size() == 2 && args[1] == "--no-window") return RunWindow(false);
  return vk::PrintUsage(StandardOutput(), "veskari: unknown arguments");
}
