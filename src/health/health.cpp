#include "health/health.h"

#include "base/json.h"
#include "base/text.h"
#include "overview/overview.h"
#include "state/state.h"

namespace vk::health {

Json ToJson(const Issue& i) {
  return {{"level", i.level}, {"title", i.title}, {"detail", i.detail}, {"view", i.view}, {"action", i.action}};
}

Json ToJson(const Report& r) {
  Json issues = nullptr;
  if (!r.issues.empty()) {
    issues = Json::array();
    for (const auto& i : r.issues) issues.push_back(ToJson(i));
  }
  return {{"score", r.score}, {"label", r.label}, {"issues", std::move(issues)}};
}

Report Evaluate(const Inputs& in) {
  Report r;
  const char* drive = in.fullest_drive.c_str();
  std::int64_t score = 100;

  if (in.lowest_free_percent < 5) {
    score = 70;
    r.issues.push_back({"warn", Strf("%s is almost full", drive),
                        "Windows slows down and updates can fail when a drive is nearly full. Clean up or move big "
                        "programs to another drive.",
                        "cleanup", "Free up space"});
  } else if (in.lowest_free_percent < 10) {
    score = 75;
    r.issues.push_back({"warn", Strf("%s is running low on space", drive),
                        "Less than 10% is free. Cleaning temporary files is the quickest win.", "cleanup",
                        "Free up space"});
  } else if (in.lowest_free_percent < 20) {
    score = 90;
    r.issues.push_back({"info", Strf("%s is getting full", drive),
                        "Less than 20% is free. See what is using the space.", "storage", "See what uses space"});
  }

  if (in.memory_used_percent > 90) {
    score -= 15;
    r.issues.push_back({"warn", "Memory is nearly full",
                        "Windows is likely using the slower disk as memory. Close the heaviest apps.", "processes",
                        "See heavy apps"});
  } else if (in.memory_used_percent > 85) {
    score -= 8;
    r.issues.push_back(
        {"info", "Memory use is high", "Check which apps are using the most.", "processes", "See heavy apps"});
  }

  const std::string can_turn_off = Strf("%lld programs start with Windows that you can probably turn off",
                                        static_cast<long long>(in.startup_to_disable));
  if (in.startup_to_disable > 5) {
    score -= 15;
    r.issues.push_back({"warn", can_turn_off, "They slow down sign-in and use memory in the background.", "startup",
                        "Review startup"});
  } else if (in.startup_to_disable > 2) {
    score -= 10;
    r.issues.push_back({"info", can_turn_off,
                        "Turning them off makes sign-in faster. You can switch them back on any time.", "startup",
                        "Review startup"});
  } else if (in.startup_enabled > 15) {
    score -= 5;
    r.issues.push_back({"info", Strf("%lld programs start with Windows", static_cast<long long>(in.startup_enabled)),
                        "That is a lot. Review the list.", "startup", "Review startup"});
  }

  if (in.restart_pending) {
    score -= 8;
    r.issues.push_back(
        {"info", "A restart is waiting", "Windows has changes that finish only after a restart.", "", ""});
  }

  if (in.uptime_days > 14) {
    score -= 8;
    r.issues.push_back(
        {"info", "No restart in over two weeks", "A restart clears leaked memory and finishes updates.", "", ""});
  } else if (in.uptime_days > 7) {
    score -= 4;
    r.issues.push_back({"info", "No restart in over a week", "A restart now and then keeps things smooth.", "", ""});
  }

  if (in.reminders_on && (in.days_since_tidy > 30 || in.days_since_tidy == -1)) {
    score -= 6;
    std::string detail = in.days_since_tidy == -1 ? "You haven't run Cleanup yet."
                                                  : Strf("It has been %lld days since your last Cleanup.",
                                                         static_cast<long long>(in.days_since_tidy));
    r.issues.push_back({"info", "Time for a tidy", detail, "cleanup", "Run Cleanup"});
  }

  r.score = score < 0 ? 0 : score;
  r.label = r.score < 65 ? "Needs attention" : r.score < 85 ? "Could use a tidy" : "Healthy";
  return r;
}

Inputs Gather(const overview::Snapshot& snapshot, bool restart_pending, const Result<StartupCounts>& startup,
              const state::Data& prefs, const Time& now) {
  Inputs in;
  for (const auto& d : snapshot.disks) {
    if (d.total == 0) continue;
    double free = static_cast<double>(d.free) / static_cast<double>(d.total) * 100;
    if (free < in.lowest_free_percent) {
      in.lowest_free_percent = free;
      in.fullest_drive = d.mount;
    }
  }
  in.memory_used_percent = snapshot.memory.used_percent;
  in.uptime_days = static_cast<double>(snapshot.uptime_seconds) / 86400;
  if (startup) {
    in.startup_enabled = startup->enabled;
    in.startup_to_disable = startup->to_disable;
  }
  in.restart_pending = restart_pending;
  in.days_since_tidy = prefs.DaysSinceTidy(now);
  in.reminders_on = prefs.reminder_days > 0;
  return in;
}

}  // namespace vk::health
