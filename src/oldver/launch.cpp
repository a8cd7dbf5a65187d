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
std::size_t find_exe(std::string_view s) { return ascii_lower(s).find(".exe"); }

}  // namespace

std::string uninstallerExe(std::string_view command) {
  std::string_view s = trim_space(command);
  std::string_view p;
  if (s.starts_with('"')) {
    auto end = s.find('"', 1);
    if (end == std::string_view::npos) return {};
    p = s.substr(1, end - 1);
  } else {
    auto i = find_exe(s);
    if (i == std::string::npos) return {};
    p = s.substr(0, i + 4);
  }
  if (p.empty() || iequals(path::base(p), "msiexec.exe") || !path::is_abs(p)) return {};
  return std::string(p);
}

std::string msiUninstall(std::string_view command) {
  if (command.size() > kMaxMatched) return std::string(command);
  return std::regex_replace(std::string(command), patterns().msi, "$1/X$2", std::regex_constants::format_first_only);
}

std::string quoteCommand(std::string_view command) {
  std::string_view s = trim_space(command);
  if (s.starts_with('"')) return std::string(s);
  auto i = find_exe(s);
  if (i == std::string::npos) return std::string(s);
  return "\"" + std::string(s.substr(0, i + 4)) + "\"" + std::string(s.substr(i + 4));
}

Status launch(const Sys& sys, const entry& e) {
  std::string exe = uninstallerExe(e.uninstall);
  if (!exe.empty()) {
    auto info = sys.files->lstat(exe);
    if (!info && not_found(info.error()))
      return fail(strf("the uninstaller is missing (%s). Windows still lists %s, but it looks already removed. This is "
                       "a leftover entry; it can be cleared from Settings > Apps if it bothers you",
                       exe.c_str(), e.name.c_str()));
  }
  // start /wait makes cmd wait for the uninstaller and end with its exit code.
  // cmd.exe gets this line exactly as written: /S makes it drop only the outer quotes.
  Command cmd;
  cmd.program = "cmd.exe";
  cmd.args = {"/S", "/C", "\"start \"\" /wait " + quoteCommand(msiUninstall(e.uninstall)) + "\""};
  cmd.raw_args = true;
  auto r = sys.commands->run(cmd);
  if (r && r->exit_code == 0) return {};
  std::string output = r ? std::string(trim_space(r->output)) : std::string();
  if (!output.empty()) return fail(strf("uninstaller failed: %s", output.c_str()));
  return fail(strf("the uninstaller of %s closed without finishing. It may have been cancelled", e.name.c_str()));
}

}  // namespace vk::oldver
