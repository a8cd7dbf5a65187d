#include "overview/hints.h"

#include <gtest/gtest.h>

namespace vk::overview {
namespace {

overview::Snapshot Calm() {
  overview::Snapshot s;
  s.memory.used_percent = 40;
  s.uptime_seconds = 3600;
  s.disks = {{"C:", "NTFS", 1000, 500, 50}};
  return s;
}

HintContext Elevated() {
  HintContext c;
  c.startup_enabled = 4;
  c.is_admin = true;
  return c;
}

const char* k_admin_hint =
    "Not running with admin rights: system-wide cleanup, machine startup items and driver installs are limited. "
    "Start the app with \xe2\x80\x9cRun as administrator\xe2\x80\x9d.";

TEST(Hints, EachRuleAtItsBoundary) {
  struct Case {
    const char* name;
    void (*change)(overview::Snapshot&, HintContext&);
    std::vector<Hint> want;
  };
  const Case cases[] = {
      {"nothing to say", [](overview::Snapshot&, HintContext&) {}, {}},
      {"exactly 10 % free",
       [](overview::Snapshot& s, HintContext&) {
         s.disks = {{"C:", "NTFS", 1000, 100, 90}};
       },
       {}},
      {"memory 85", [](overview::Snapshot& s, HintContext&) { s.memory.used_percent = 85; }, {}},
      {"memory 86",
       [](overview::Snapshot& s, HintContext&) { s.memory.used_percent = 86; },
       {{"warn", "Memory is 86% used. Check Processes for heavy apps."}}},
      {"10 enabled", [](overview::Snapshot&, HintContext& c) { c.startup_enabled = 10; }, {}},
      {"11 enabled",
       [](overview::Snapshot&, HintContext& c) { c.startup_enabled = 11; },
       {{"info", "11 programs launch at startup. Disabling unneeded ones speeds up boot."}}},
      {"startup listing failed", [](overview::Snapshot&, HintContext& c) { c.startup_enabled.reset(); }, {}},
      {"up exactly 604800 s", [](overview::Snapshot& s, HintContext&) { s.uptime_seconds = 604800; }, {}},
      {"up 604801 s",
       [](overview::Snapshot& s, HintContext&) { s.uptime_seconds = 604801; },
       {{"info", "No restart in over a week. A reboot clears leaked memory and finishes pending updates."}}},
      {"another account",
       [](overview::Snapshot&, HintContext& c) { c.other_account = "PC01\\admin"; },
       {{"warn",
         "Veskari is running as PC01\\admin, not as the account you are signed in to Windows with. Cleanup, Startup "
         "and the Recycle Bin affect that account's files, not yours. To tidy your own PC, sign in to Windows with an "
         "administrator account, or ask an administrator to make yours one."}}},
      {"not elevated", [](overview::Snapshot&, HintContext& c) { c.is_admin = false; }, {{"info", k_admin_hint}}},
  };
  for (const auto& c : cases) {
    overview::Snapshot s = Calm();
    HintContext ctx = Elevated();
    c.change(s, ctx);
    auto got = Hints(s, ctx);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].level, c.want[i].level) << c.name;
      EXPECT_EQ(got[i].message, c.want[i].message) << c.name;
    }
  }
}

TEST(Hints, AllRulesInOrderWithLowDrivesFirst) {
  overview::Snapshot s = Calm();
  s.disks = {{"C:", "NTFS", 1000, 50, 95},
             {"D:", "NTFS", 1000, 500, 50},
             {"E:", "NTFS", 1000, 99, 90.1},
             {"F:", "NTFS", 0, 0, 0}};
  s.memory.used_percent = 97;
  s.uptime_seconds = 2'000'000;
  HintContext c;
  c.startup_enabled = 25;
  c.other_account = "S-1-5-21-1-2-3-1001";
  auto got = Hints(s, c);
  std::vector<std::string> messages;
  for (const auto& h : got) messages.push_back(h.level + " " + h.message.substr(0, 30));
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "warn C: has less than 10% free spac",
                          "warn E: has less than 10% free spac",
                          "warn Memory is 97% used. Check Proc",
                          "info 25 programs launch at startup.",
                          "info No restart in over a week. A r",
                          "warn Veskari is running as S-1-5-21",
                          "info Not running with admin rights:",
                      }));
  EXPECT_EQ(got[0].message, "C: has less than 10% free space. Try the Cleanup tab.");
}

TEST(OverviewResult, HintsAreNullWhenThereAreNone) {
  OverviewResult r{Calm(), {}};
  auto j = ToJson(r);
  EXPECT_EQ(j.begin().key(), "system");
  EXPECT_TRUE(j["hints"].is_null());
  r.hints = {{"info", "x"}};
  EXPECT_EQ(ToJson(r)["hints"].dump(), R"([{"level":"info","message":"x"}])");
}

}  // namespace
}  // namespace vk::overview
