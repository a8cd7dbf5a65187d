#include "overview/hints.h"

#include "base/json.h"
#include "base/text.h"

namespace vk::overview {

Json ToJson(const Hint& h) { return {{"level", h.level}, {"message", h.message}}; }

Json ToJson(const OverviewResult& r) {
  Json list = nullptr;
  if (!r.hints.empty()) {
    list = Json::array();
    for (const auto& h : r.hints) list.push_back(ToJson(h));
  }
  return {{"system", ToJson(r.system)}, {"hints", std::move(list)}};
}

std::vector<Hint> Hints(const Snapshot& s, const HintContext& c) {
  std::vector<Hint> out;
  for (const auto& d : s.disks) {
    if (d.total != 0 && static_cast<double>(d.free) / static_cast<double>(d.total) < 0.1)
      out.push_back({"warn", Strf("%s has less than 10%% free space. Try the Cleanup tab.", d.mount.c_str())});
  }
  if (s.memory.used_percent > 85)
    out.push_back({"warn", Strf("Memory is %.0f%% used. Check Processes for heavy apps.", s.memory.used_percent)});
  if (c.startup_enabled && *c.startup_enabled > 10)
    out.push_back({"info", Strf("%lld programs launch at startup. Disabling unneeded ones speeds up boot.",
                                static_cast<long long>(*c.startup_enabled))});
  if (s.uptime_seconds > 604800)
    out.push_back({"info", "No restart in over a week. A reboot clears leaked memory and finishes pending updates."});
  if (c.other_account)
    out.push_back({"warn", Strf("Veskari is running as %s, not as the account you are signed in to Windows with. "
                                "Cleanup, Startup and the Recycle Bin affect that account's files, not yours. To tidy "
                                "your own PC, sign in to Windows with an administrator account, or ask an "
                                "administrator to make yours one.",
                                c.other_account->c_str())});
  if (!c.is_admin)
    out.push_back({"info",
                   "Not running with admin rights: system-wide cleanup, machine startup items and driver "
                   "installs are limited. Start the app with \u201CRun as administrator\u201D."});
  return out;
}

}  // namespace vk::overview
