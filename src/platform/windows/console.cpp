#include "platform/console.h"

#include "platform/windows/win.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "base/text.h"

namespace vk {
namespace {

struct LocalFreer {
  void operator()(wchar_t** p) const { LocalFree(static_cast<void*>(p)); }
};

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  // The console code page is not UTF-8 everywhere; the wide command line is exact.
  std::vector<std::string> out;
  int n = 0;
  std::unique_ptr<wchar_t*, LocalFreer> wargv(CommandLineToArgvW(GetCommandLineW(), &n));
  for (int i = 0; wargv && i < n; ++i) out.push_back(Narrow(wargv.get()[i]));
  return out;
}

void AttachCallersConsole() {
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
}

bool ErrorIsTerminal() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

}  // namespace vk
