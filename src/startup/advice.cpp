#include "startup/advice.h"

#include <initializer_list>

#include "base/text.h"

namespace vk::startup {
namespace {

struct Row {
  std::initializer_list<std::string_view> keywords;
  Advice advice;
};

// Scanned in order; the first keyword found anywhere wins.
const Row kTable[] = {
    {{"securityhealth", "windows defender", "msmpeng"}, {"low", "Windows Security. Keep it on.", "keep"}},
    {{"avast", "avg", "mcafee", "norton", "kaspersky", "bitdefender", "malwarebytes", "eset"},
     {"medium", "Antivirus protection. Keep it on, and use only one antivirus.", "keep"}},
    {{"rtkaud", "realtek", "waves", "nahimic", "soundblaster"},
     {"low", "Sound card helper. Disabling it can break audio controls or effects.", "keep"}},
    {{"nvidia", "nvcontainer", "nvbackend", "igfx", "intel(r) graphics", "radeon"},
     {"low", "Graphics driver helper. Keep it if you use its control panel or overlay.", "keep"}},
    {{"onedrive"}, {"medium", "Syncs files to Microsoft OneDrive. Disable it if you don't use OneDrive.", ""}},
    {{"teams"},
     {"high", "Microsoft Teams chat. It opens at sign-in and uses a lot of memory. Open it yourself when you need it.",
      "disable"}},
    {{"skype"}, {"high", "Skype. Open it yourself when you need it.", "disable"}},
    {{"zoom"}, {"medium", "Zoom meetings. Meeting links still start it when needed.", "disable"}},
    {{"webex", "gotomeeting", "slack"}, {"medium", "Chat or meeting app. It starts fine when you open it.", "disable"}},
    {{"spotify"}, {"medium", "Spotify music player. Open it yourself when you want music.", "disable"}},
    {{"discord"}, {"high", "Discord chat. Keep it only if you want to be online as soon as you sign in.", "disable"}},
    {{"steam"}, {"high", "Steam game launcher. Games still start it when needed.", "disable"}},
    {{"epicgames", "epic games", "battle.net", "eadm", "ubisoft", "uplay", "gog galaxy", "riot"},
     {"medium", "Game launcher. It starts when you launch a game.", "disable"}},
    {{"adobeaamupdater", "adobegcinvoker", "adobe reader synchronizer", "acrotray", "adobe creative cloud",
      "ccxprocess", "adobeupdate"},
     {"medium", "Adobe update and background helpers. Safe to disable; Adobe apps still work and update when opened.",
      "disable"}},
    {{"googleupdate", "google chrome", "chrome"},
     {"low", "Keeps Chrome up to date. Safe to disable; Chrome updates when you open it.", "disable"}},
    {{"microsoftedgeupdate", "msedge"}, {"low", "Keeps Edge up to date.", ""}},
    {{"itunes", "ipodservice", "apple push"},
     {"medium", "Apple device helper. Only needed to sync an iPhone or iPod.", "disable"}},
    {{"java", "jusched", "jucheck"}, {"low", "Java update checker. Safe to disable.", "disable"}},
    {{"dropbox", "box sync", "google drive", "googledrivefs"},
     {"medium", "Cloud file sync. Keep it if you rely on automatic syncing.", ""}},
    {{"logi", "lghub", "synapse", "razer", "corsair", "icue", "steelseries"},
     {"medium", "Keyboard, mouse or lighting software. Keep it if you use custom buttons or lighting profiles.", ""}},
    {{"ccleaner", "driverupdui", "driver booster", "iobit", "web companion", "opera browser assistant", "yandex"},
     {"medium", "Optional helper or promotional tool. Usually safe to disable.", "disable"}},
    {{"cortana", "yourphone", "phone link", "widgets", "gamebar"},
     {"low", "Optional Windows feature. Safe to disable if you don't use it.", "disable"}},
};

}  // namespace

Advice Advise(std::string_view name, std::string_view command) {
  std::string text = Lower(std::string(name) + " " + ExeName(command));
  for (const Row& row : kTable)
    for (std::string_view k : row.keywords)
      if (text.find(k) != std::string::npos) return row.advice;
  return {"low", "", ""};
}

std::string ExeName(std::string_view command) {
  std::string s = Lower(command);
  auto exe = s.find(".exe");
  if (exe == std::string::npos) return {};
  s.resize(exe + 4);
  auto sep = s.find_last_of("\\/\"");
  return sep == std::string::npos ? s : s.substr(sep + 1);
}

}  // namespace vk::startup
