// veskari: opens the window; `veskari call <Operation> [json-argument ...]`
// runs one operation through the same table and gate and prints its result.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/text.h"
#include "platform/sys.h"

#ifdef _WIN32
#include "platform/windows/win.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

constexpr int kUsage = 2;

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  // The console code page is not UTF-8 everywhere; the wide command line is exact.
  (void)argc;
  (void)argv;
  std::vector<std::string> out;
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 0; wargv && i < n; ++i) out.push_back(vk::narrow(wargv[i]));
  if (wargv) LocalFree(wargv);
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

void attach_console() {
#ifdef _WIN32
  // A GUI program has no console of its own; borrow the caller's when its
  // output is not already redirected.
  if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr || GetStdHandle(STD_ERROR_HANDLE) == nullptr) {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr) std::freopen("CONOUT$", "w", stdout);
      if (GetStdHandle(STD_ERROR_HANDLE) == nullptr) std::freopen("CONOUT$", "w", stderr);
    }
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void print_line(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

int usage(const std::string& message) {
  print_line(stderr, message);
  print_line(stderr, "usage: veskari call <Operation> [json-argument ...]");
  return kUsage;
}

int run_call(const std::vector<std::string>& args) {
  if (args.size() < 3) return usage("veskari call: name an operation");
  const std::string& name = args[2];
  const vk::Operation* op = vk::find_operation(name);
  if (!op) return usage("unknown operation " + vk::quote(name));
  vk::json list = vk::json::array();
  for (std::size_t i = 3; i < args.size(); ++i) {
    vk::json v = vk::json::parse(args[i], nullptr, false);
    if (v.is_discarded()) return usage(name + ": argument " + std::to_string(i - 2) + " is not JSON: " + args[i]);
    list.push_back(std::move(v));
  }
  if (auto ok = vk::check_arguments(*op, list); !ok) return usage(ok.error().message);
  auto app = vk::NewApp(vk::native_sys());
  auto result = vk::call(*app, name, list);
  if (!result) {
    print_line(stderr, result.error().message);
    return 1;
  }
  print_line(stdout, result->dump());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  attach_console();
  std::vector<std::string> args = arguments(argc, argv);
  if (args.size() >= 2 && args[1] == "call") return run_call(args);
  return usage("veskari: the window is not part of this build yet");
}
