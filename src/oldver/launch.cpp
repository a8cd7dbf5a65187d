// Launching a program's own uninstaller and waiting for it.
#include "base/paths.h"
#include "base/text.h"
#include "oldver/oldver.h"
#include "oldver/patterns.h"
#include "platform/commands.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::oldver {
namespace {

// Where ".exe" first occurs, ignoring case.
std::size_t FindExe(std::string_view s) { return AsciiLower(s).find(".exe"); }

}  // namespace

std::string UninstallerExe(std::string_view command) {
  std::string_view s = TrimSpace(command);
  std::string_view p;
  if (s.starts_with('"')) {
    auto end = s.find('"', 1);
    if (end == std::string_view::npos) return {};
    p = s.substr(1, end - 1);
  } else {
    auto i = FindExe(s);
    if (i == std::string::npos) return {};
    p = s.substr(0, i + 4);
  }
  if (p.empty() || IEquals(path::Base(p), "msiexec.exe") || !path::IsAbs(p)) return {};
  return std::string(p);
}

std::string MsiUninstall(std::string_view command) {
  if (command.size() > kMaxMatched) return std::string(command);
  return std::regex_replace(std::string(command), CompiledPatterns().msi, "$1/X$2",
                            std::regex_constants::format_first_only);
}

std::string QuoteCommand(std::string_view command) {
  std::string_view s = TrimSpace(command);
  if (s.starts_with('"')) return std::string(s);
  auto i = FindExe(s);
  if (i == std::string::npos) return std::string(s);
  return "\"" + std::string(s.substr(0, i + 4)) + "\"" + std::string(s.substr(i + 4));
}

Status Launch(const Sys& sys, const Entry& e) {
  std::string exe = UninstallerExe(e.uninstall);
  if (!exe.empty()) {
    auto info = sys.files->Lstat(exe);
    if (!info && NotFound(info.error()))
      return Fail(
          Strf("the uninstaller is missing (%s). Windows still lists %s, but it looks already removed. This is "
               "a leftover entry; it can be cleared from Settings > Apps if it bothers you",
               exe.c_str(), e.name.c_str()));
  }
  // start /wait makes cmd wait for the uninstaller and end with its exit code.
  // cmd.exe gets this line exactly as written: /S makes it drop only the outer quotes.
  Command cmd;
  cmd.program = "cmd.exe";
  cmd.args = {"/S", "/C", "\"start \"\" /wait " + QuoteCommand(MsiUninstall(e.uninstall)) + "\""};
  cmd.raw_args = true;
  auto r = sys.commands->Run(cmd);
  if (r && r->exit_code == 0) return {};
  std::string output = r ? std::string(TrimSpace(r->output)) : std::string();
  if (!output.empty()) return Fail(Strf("uninstaller failed: %s", output.c_str()));
  return Fail(Strf("the uninstaller of %s closed without finishing. It may have been cancelled", e.name.c_str()));
}

}  // namespace vk::oldver
