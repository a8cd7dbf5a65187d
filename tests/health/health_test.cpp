#include <gtest/gtest.h>

#include "base/json.h"
#include "fakes/fake_clock.h"
#include "health/health.h"
#include "overview/overview.h"
#include "state/state.h"

namespace vk::health {
namespace {

// A healthy machine; each case changes what it is about.
Inputs Healthy() {
  Inputs in;
  in.fullest_drive = "C:";
  in.lowest_free_percent = 50;
  in.memory_used_percent = 40;
  in.uptime_days = 2;
  in.startup_enabled = 3;
  in.days_since_tidy = 3;
  in.reminders_on = true;
  return in;
}

std::vector<std::string> Titles(const Report& r) {
  std::vector<std::string> out;
  for (const auto& i : r.issues) out.push_back(i.title);
  return out;
}

TEST(Evaluate, ScoresLabelsAndIssues) {
  struct Case {
    const char* name;
    void (*change)(Inputs&);
    std::int64_t score;
    const char* label;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"healthy", [](Inputs&) {}, 100, "Healthy", {}},
      {"drive 19.9 % free", [](Inputs& in) { in.lowest_free_percent = 19.9; }, 90, "Healthy", {"C: is getting full"}},
      {"drive 9.99 % free, memory 86",
       [](Inputs& in) {
         in.lowest_free_percent = 9.99;
         in.memory_used_percent = 86;
       },
       67,
       "Could use a tidy",
       {"C: is running low on space", "Memory use is high"}},
      {"free exactly 5",
       [](Inputs& in) { in.lowest_free_percent = 5; },
       75,
       "Could use a tidy",
       {"C: is running low on space"}},
      {"free exactly 10", [](Inputs& in) { in.lowest_free_percent = 10; }, 90, "Healthy", {"C: is getting full"}},
      {"free exactly 20", [](Inputs& in) { in.lowest_free_percent = 20; }, 100, "Healthy", {}},
      {"memory exactly 90", [](Inputs& in) { in.memory_used_percent = 90; }, 92, "Healthy", {"Memory use is high"}},
      {"memory exactly 85", [](Inputs& in) { in.memory_used_percent = 85; }, 100, "Healthy", {}},
      {"memory 90.5", [](Inputs& in) { in.memory_used_percent = 90.5; }, 85, "Healthy", {"Memory is nearly full"}},
      {"16 enabled, 2 to disable",
       [](Inputs& in) {
         in.startup_enabled = 16;
         in.startup_to_disable = 2;
       },
       95,
       "Healthy",
       {"16 programs start with Windows"}},
      {"15 enabled", [](Inputs& in) { in.startup_enabled = 15; }, 100, "Healthy", {}},
      {"exactly 5 to disable",
       [](Inputs& in) {
         in.startup_enabled = 20;
         in.startup_to_disable = 5;
       },
       90,
       "Healthy",
       {"5 programs start with Windows that you can probably turn off"}},
      {"3 to disable",
       [](Inputs& in) { in.startup_to_disable = 3; },
       90,
       "Healthy",
       {"3 programs start with Windows that you can probably turn off"}},
      {"restart pending", [](Inputs& in) { in.restart_pending = true; }, 92, "Healthy", {"A restart is waiting"}},
      {"up exactly 14 days", [](Inputs& in) { in.uptime_days = 14; }, 96, "Healthy", {"No restart in over a week"}},
      {"up 14.01 days", [](Inputs& in) { in.uptime_days = 14.01; }, 92, "Healthy", {"No restart in over two weeks"}},
      {"up exactly 7 days", [](Inputs& in) { in.uptime_days = 7; }, 100, "Healthy", {}},
      {"tidied exactly 30 days ago", [](Inputs& in) { in.days_since_tidy = 30; }, 100, "Healthy", {}},
      {"never tidied, reminders off",
       [](Inputs& in) {
         in.days_since_tidy = -1;
         in.reminders_on = false;
       },
       100,
       "Healthy",
       {}},
      {"score 85 is healthy",
       [](Inputs& in) { in.startup_to_disable = 6; },
       85,
       "Healthy",
       {"6 programs start with Windows that you can probably turn off"}},
      {"score 84 could use a tidy",
       [](Inputs& in) {
         in.memory_used_percent = 86;
         in.restart_pending = true;
       },
       84,
       "Could use a tidy",
       {"Memory use is high", "A restart is waiting"}},
      {"score 65 could use a tidy",
       [](Inputs& in) {
         in.lowest_free_percent = 9;
         in.startup_to_disable = 3;
       },
       65,
       "Could use a tidy",
       {"C: is running low on space", "3 programs start with Windows that you can probably turn off"}},
      {"score 64 needs attention",
       [](Inputs& in) {
         in.lowest_free_percent = 4;
         in.days_since_tidy = 31;
       },
       64,
       "Needs attention",
       {"C: is almost full", "Time for a tidy"}},
  };
  for (const auto& c : cases) {
    Inputs in = Healthy();
    c.change(in);
    Report r = Evaluate(in);
    EXPECT_EQ(r.score, c.score) << c.name;
    EXPECT_EQ(r.label, c.label) << c.name;
    EXPECT_EQ(Titles(r), c.titles) << c.name;
  }
}

TEST(Evaluate, EverythingWrongAtOnce) {
  Inputs in;
  in.fullest_drive = "C:";
  in.lowest_free_percent = 4;
  in.memory_used_percent = 91;
  in.startup_enabled = 9;
  in.startup_to_disable = 6;
  in.restart_pending = true;
  in.uptime_days = 20;
  in.days_since_tidy = -1;
  in.reminders_on = true;
  Report r = Evaluate(in);
  EXPECT_EQ(r.score, 18);  // 70 - 15 - 15 - 8 - 8 - 6
  EXPECT_EQ(r.label, "Needs attention");
  Json want = Json::parse(R"([
    {"level":"warn","title":"C: is almost full","detail":"Windows slows down and updates can fail when a drive is nearly full. Clean up or move big programs to another drive.","view":"cleanup","action":"Free up space"},
    {"level":"warn","title":"Memory is nearly full","detail":"Windows is likely using the slower disk as memory. Close the heaviest apps.","view":"processes","action":"See heavy apps"},
    {"level":"warn","title":"6 programs start with Windows that you can probably turn off","detail":"They slow down sign-in and use memory in the background.","view":"startup","action":"Review startup"},
    {"level":"info","title":"A restart is waiting","detail":"Windows has changes that finish only after a restart.","view":"","action":""},
    {"level":"info","title":"No restart in over two weeks","detail":"A restart clears leaked memory and finishes updates.","view":"","action":""},
    {"level":"info","title":"Time for a tidy","detail":"You haven't run Cleanup yet.","view":"cleanup","action":"Run Cleanup"}
  ])");
  EXPECT_EQ(ToJson(r)["issues"], want);
}

TEST(Evaluate, TextsOfTheMilderRows) {
  Inputs in = Healthy();
  in.fullest_drive = "D:";
  in.lowest_free_percent = 7;
  in.memory_used_percent = 88;
  in.startup_to_disable = 4;
  in.uptime_days = 8;
  in.days_since_tidy = 31;
  Report r = Evaluate(in);
  ASSERT_EQ(r.issues.size(), 5u);
  EXPECT_EQ(r.issues[0].detail, "Less than 10% is free. Cleaning temporary files is the quickest win.");
  EXPECT_EQ(r.issues[0].title, "D: is running low on space");
  EXPECT_EQ(r.issues[1].level, "info");
  EXPECT_EQ(r.issues[1].detail, "Check which apps are using the most.");
  EXPECT_EQ(r.issues[2].level, "info");
  EXPECT_EQ(r.issues[2].detail, "Turning them off makes sign-in faster. You can switch them back on any time.");
  EXPECT_EQ(r.issues[3].detail, "A restart now and then keeps things smooth.");
  EXPECT_EQ(r.issues[4].detail, "It has been 31 days since your last Cleanup.");
  EXPECT_EQ(r.score, 75 - 8 - 10 - 4 - 6);

  in = Healthy();
  in.lowest_free_percent = 15;
  in.startup_enabled = 17;
  r = Evaluate(in);
  EXPECT_EQ(r.issues[0].detail, "Less than 20% is free. See what is using the space.");
  EXPECT_EQ(r.issues[0].view, "storage");
  EXPECT_EQ(r.issues[0].action, "See what uses space");
  EXPECT_EQ(r.issues[1].detail, "That is a lot. Review the list.");

  EXPECT_EQ(ToJson(Evaluate(Healthy())).dump(), R"({"score":100,"label":"Healthy","issues":null})");
}

overview::Disk Disk(const char* mount, std::uint64_t total, std::uint64_t free) {
  return {mount, "NTFS", total, free, 0};
}

TEST(Gather, TakesTheInputsFromTheSnapshotStartupAndPreferences) {
  fakes::FakeClock clock;
  overview::Snapshot s;
  s.memory.used_percent = 63;
  s.uptime_seconds = 129600;  // a day and a half
  s.disks = {Disk("A:", 0, 0), Disk("C:", 1000, 300), Disk("D:", 2000, 600), Disk("E:", 500, 200)};
  state::Data prefs;
  prefs.reminder_days = 14;
  prefs.last_tidy = Time::FromUnixNanos(clock.t.UnixNanos() - 5 * 86400 * 1'000'000'000ll);

  Inputs in = Gather(s, true, StartupCounts{12, 4}, prefs, clock.t);
  EXPECT_EQ(in.fullest_drive, "C:");  // C: and D: tie at 30 %: the first stays
  EXPECT_DOUBLE_EQ(in.lowest_free_percent, 30);
  EXPECT_EQ(in.memory_used_percent, 63);
  EXPECT_DOUBLE_EQ(in.uptime_days, 1.5);
  EXPECT_EQ(in.startup_enabled, 12);
  EXPECT_EQ(in.startup_to_disable, 4);
  EXPECT_TRUE(in.restart_pending);
  EXPECT_EQ(in.days_since_tidy, 5);
  EXPECT_TRUE(in.reminders_on);

  s.disks = {Disk("C:", 1000, 1000), Disk("Z:", 0, 0)};
  prefs = state::Data{};
  prefs.reminder_days = 0;
  in = Gather(s, false, Fail("startup: not available"), prefs, clock.t);
  EXPECT_EQ(in.fullest_drive, "");  // a drive 100 % free is never taken
  EXPECT_EQ(in.lowest_free_percent, 100);
  EXPECT_EQ(in.startup_enabled, 0);
  EXPECT_EQ(in.startup_to_disable, 0);
  EXPECT_EQ(in.days_since_tidy, -1);
  EXPECT_FALSE(in.reminders_on);
}

TEST(CountStartup, CountsEnabledItemsAndThoseToDisable) {
  struct Item {
    bool enabled;
    std::string recommend;
  };
  std::vector<Item> items = {
      {true, "disable"}, {true, "keep"}, {false, "disable"}, {true, "Disable"}, {true, "disable"}};
  StartupCounts c = CountStartup(items);
  EXPECT_EQ(c.enabled, 4);
  EXPECT_EQ(c.to_disable, 2);
}

}  // namespace
}  // namespace vk::health
