#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/paths.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/faulty_files.h"
#include "fakes/refusing_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/sys.h"
#include "state/state.h"
#include "support/tempdir.h"

namespace vk::state {
namespace {

struct StateTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  fakes::FaultyFiles files{NativeFiles()};
  Sys sys;
  std::string file = dir.At("veskari/state.json");

  StateTest() {
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &files;
  }
  std::unique_ptr<Store> Open() { return Store::Open(sys, file); }
};

TEST_F(StateTest, OpeningGivesTheDefaultsOrWhatTheFileHolds) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    std::int64_t reminder;
    bool welcomed;
    bool tidied;
  };
  const Case cases[] = {
      {"no file", std::nullopt, 14, false, false},
      {"not JSON", "{{{", 14, false, false},
      {"empty", "", 14, false, false},
      {"a list", "[1,2]", 14, false, false},
      {"wrong type", R"({"reminderDays": "7"})", 14, false, false},
      {"fraction", R"({"reminderDays": 7.5})", 14, false, false},
      {"bad time", R"({"lastTidy": "yesterday", "reminderDays": 7})", 14, false, false},
      {"only welcomed", R"({"welcomed": true})", 0, true, false},
      {"any case, unknown keys", R"({"WELCOMED": true, "ReminderDays": 30, "theme": "dark"})", 30, true, false},
      {"full", R"({"lastTidy":"2025-12-14T10:00:00+01:00","reminderDays":3,"welcomed":false})", 3, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)NativeFiles().RemoveAll(dir.At("veskari"));
    if (c.content) dir.Write("veskari/state.json", *c.content);
    Data d = Open()->Get();
    EXPECT_EQ(d.reminder_days, c.reminder);
    EXPECT_EQ(d.welcomed, c.welcomed);
    EXPECT_EQ(!d.last_tidy.IsZero(), c.tidied);
  }
}

TEST_F(StateTest, CorruptFileIsLeftAloneUntilAChange) {
  dir.Write("veskari/state.json", "garbage");
  auto store = Open();
  EXPECT_EQ(store->Get().reminder_days, 14);
  EXPECT_EQ(*NativeFiles().ReadFile(file), "garbage");
  ASSERT_TRUE(store->MarkWelcomed());
  EXPECT_EQ(*NativeFiles().ReadFile(file),
            "{\n  \"lastTidy\": \"0001-01-01T00:00:00Z\",\n  \"reminderDays\": 14,\n  \"welcomed\": true\n}");
}

TEST_F(StateTest, SavedFileHasTheExactFormatAndReadsBack) {
  auto store = Open();
  Time t = Time::FromUnixNanos(1'765'800'000'500'000'000, 3600);
  ASSERT_TRUE(store->MarkTidy(t));
  ASSERT_TRUE(store->SetReminderDays(30));
  EXPECT_EQ(*NativeFiles().ReadFile(file),
            "{\n  \"lastTidy\": \"2025-12-15T13:00:00.5+01:00\",\n  \"reminderDays\": 30,\n  \"welcomed\": false\n}");
  EXPECT_FALSE(Exists(NativeFiles(), file + ".tmp"));
  Data again = Open()->Get();
  EXPECT_EQ(again.last_tidy, t);
  EXPECT_EQ(again.reminder_days, 30);
}

// The keep list is a fourth key only while it holds something, and a name
// that is not valid text survives the round trip byte for byte.
TEST_F(StateTest, TheKeepListComesAndGoesAsTheLastKey) {
  const std::string three =
      "{\n  \"lastTidy\": \"0001-01-01T00:00:00Z\",\n  \"reminderDays\": 14,\n  \"welcomed\": false\n}";
  auto store = Open();
  const std::string odd = "/tmp/caf\xe9";  // Latin-1, not UTF-8
  ASSERT_TRUE(store->AddCleanupKeep("user-temp:*.log"));
  ASSERT_TRUE(store->AddCleanupKeep(odd));
  ASSERT_TRUE(store->AddCleanupKeep("user-temp:*.log"));  // no change
  EXPECT_EQ(*NativeFiles().ReadFile(file), three.substr(0, three.size() - 2) +
                                               ",\n  \"cleanupKeep\": [\n    \"user-temp:*.log\",\n    "
                                               "\"/tmp/caf\\udce9\"\n  ]\n}");
  EXPECT_EQ(Open()->Get().cleanup_keep, (std::vector<std::string>{"user-temp:*.log", odd}));
  ASSERT_TRUE(store->RemoveCleanupKeep("user-temp:*.log"));
  ASSERT_TRUE(store->RemoveCleanupKeep("not on the list"));
  ASSERT_TRUE(store->RemoveCleanupKeep(odd));
  EXPECT_EQ(*NativeFiles().ReadFile(file), three);

  // An older file without the key reads as an empty list; a key of the wrong shape is a file not understood.
  dir.Write("veskari/state.json", R"({"reminderDays": 3})");
  EXPECT_TRUE(Open()->Get().cleanup_keep.empty());
  dir.Write("veskari/state.json", R"({"reminderDays": 3, "cleanupKeep": "user-temp:*.log"})");
  EXPECT_EQ(Open()->Get().reminder_days, 14);
}

TEST_F(StateTest, ReminderRange) {
  auto store = Open();
  for (std::int64_t ok : {365, 0}) {
    ASSERT_TRUE(store->SetReminderDays(ok));
    EXPECT_EQ(store->Get().reminder_days, ok);
  }
  for (std::int64_t bad : {366, -1}) {
    auto r = store->SetReminderDays(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "reminder must be between 0 and 365 days");
    EXPECT_EQ(store->Get().reminder_days, 0);
  }
}

TEST_F(StateTest, FailedSaveReportsTheErrorAndKeepsTheValue) {
  files.fail_writes = {"state.json.tmp"};
  auto store = Open();
  auto r = store->SetReminderDays(30);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("state.json.tmp"), std::string::npos);
  EXPECT_EQ(store->Get().reminder_days, 30);
  EXPECT_FALSE(Exists(NativeFiles(), file));
}

// The default file of a run without a known settings folder is relative to
// wherever the program was started: a change stays in memory only.
TEST_F(StateTest, NothingIsWrittenWithoutAKnownSettingsFolder) {
  fakes::RefusingFiles refusing(NativeFiles());
  sys.files = &refusing;
  auto store = Store::Open(sys);  // no configuration folder in the environment
  auto r = store->MarkWelcomed();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the settings folder is not known (AppData is not set), so nothing was saved");
  EXPECT_TRUE(store->Get().welcomed);
  EXPECT_EQ(refusing.Changes(), std::vector<std::string>{});
}

TEST_F(StateTest, ConcurrentChangesNeverInterleave) {
  auto store = Open();
  std::vector<std::thread> threads;
  for (int i = 1; i <= 16; ++i) threads.emplace_back([&, i] { (void)store->SetReminderDays(i); });
  for (auto& t : threads) t.join();
  Data on_disk = Open()->Get();
  EXPECT_EQ(on_disk.reminder_days, store->Get().reminder_days);
}

TEST(DaysSinceTidy, WholeDaysOrMinusOne) {
  fakes::FakeClock clock;
  Data d;
  EXPECT_EQ(d.DaysSinceTidy(clock.Now()), -1);
  d.last_tidy = clock.Now();
  clock.AdvanceHours(47);
  EXPECT_EQ(d.DaysSinceTidy(clock.Now()), 1);
  clock.AdvanceHours(1);
  EXPECT_EQ(d.DaysSinceTidy(clock.Now()), 2);
  clock.AdvanceHours(-72);
  EXPECT_EQ(d.DaysSinceTidy(clock.Now()), -1);  // a tidy-up "in the future" rounds toward zero
}

}  // namespace
}  // namespace vk::state
