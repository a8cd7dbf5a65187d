// The descriptions of well-known programs and the names that are never ended.
#include "procs/procs.h"

namespace vk::procs {

const std::map<std::string, std::string>& KnownPrograms() {
  static const std::map<std::string, std::string> kTable = {
      {"system", "Windows kernel and drivers"},
      {"system idle process", "Unused CPU time, not a real program"},
      {"registry", "Windows registry data held in memory"},
      {"memory compression", "Windows compresses idle memory to save RAM"},
      {"secure system", "Windows virtualization-based security"},
      {"smss.exe", "Windows session manager"},
      {"csrss.exe", "Windows client/server runtime"},
      {"wininit.exe", "Windows startup"},
      {"winlogon.exe", "Windows sign-in"},
      {"services.exe", "Windows service controller"},
      {"lsass.exe", "Windows security and sign-in"},
      {"svchost.exe", "Hosts Windows background services"},
      {"dwm.exe", "Windows desktop compositor (draws windows)"},
      {"explorer.exe", "Windows desktop, taskbar and File Explorer"},
      {"taskhostw.exe", "Windows background task host"},
      {"sihost.exe", "Windows shell infrastructure"},
      {"ctfmon.exe", "Windows text input (keyboard, handwriting)"},
      {"runtimebroker.exe", "Windows app permissions broker"},
      {"searchhost.exe", "Windows Search / Start menu"},
      {"searchindexer.exe", "Windows Search file indexing"},
      {"startmenuexperiencehost.exe", "Windows Start menu"},
      {"shellexperiencehost.exe", "Windows shell (notifications, taskbar flyouts)"},
      {"textinputhost.exe", "Windows touch keyboard and emoji panel"},
      {"fontdrvhost.exe", "Windows font driver host"},
      {"conhost.exe", "Console window host for a command-line program"},
      {"audiodg.exe", "Windows audio engine"},
      {"spoolsv.exe", "Windows print spooler"},
      {"wudfhost.exe", "Windows driver framework host"},
      {"msmpeng.exe", "Windows Defender antivirus scanning"},
      {"securityhealthservice.exe", "Windows Security"},
      {"securityhealthsystray.exe", "Windows Security tray icon"},
      {"smartscreen.exe", "Windows SmartScreen reputation checks"},
      {"wmiprvse.exe", "Windows Management Instrumentation (system queries)"},
      {"dllhost.exe", "Windows COM surrogate (hosts shell extensions)"},
      {"backgroundtaskhost.exe", "Windows Store app background tasks"},
      {"applicationframehost.exe", "Windows Store app window host"},
      {"widgets.exe", "Windows Widgets panel"},
      {"phoneexperiencehost.exe", "Windows Phone Link"},
      {"msedgewebview2.exe", "Embedded web view used by apps (Microsoft Edge engine)"},
      {"onedrive.exe", "Microsoft OneDrive file sync"},
      {"teams.exe", "Microsoft Teams"},
      {"ms-teams.exe", "Microsoft Teams"},
      {"msedge.exe", "Microsoft Edge browser"},
      {"chrome.exe", "Google Chrome browser"},
      {"firefox.exe", "Mozilla Firefox browser"},
      {"discord.exe", "Discord"},
      {"spotify.exe", "Spotify"},
      {"steam.exe", "Steam game launcher"},
      {"steamwebhelper.exe", "Steam interface (embedded browser)"},
      {"code.exe", "Visual Studio Code"},
      {"veskari.exe", "This app"},
      {"corvane.exe", "This app (old name)"},
  };
  return kTable;
}

const std::set<std::string>& ProtectedNames() {
  static const std::set<std::string> kNames = {
      "system",          "system idle process",         "registry",
      "smss.exe",        "csrss.exe",                   "wininit.exe",
      "winlogon.exe",    "services.exe",                "lsass.exe",
      "memory compression", "secure system",            "dwm.exe",
      "explorer.exe",    "sihost.exe",                  "shellhost.exe",
      "ctfmon.exe",      "startmenuexperiencehost.exe", "shellexperiencehost.exe",
      "searchhost.exe",  "textinputhost.exe",           "taskhostw.exe",
      "runtimebroker.exe", "svchost.exe",               "fontdrvhost.exe",
      "audiodg.exe",
  };
  return kNames;
}

}  // namespace vk::procs
