#include "drivers/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/titles.h"

namespace vk::drivers {
namespace {

constexpr std::int64_t kHour = 3600 * 1000;
constexpr std::int64_t kT0 = 1'765'800'000'000;

using test::Titles;
using test::Updates;

TEST(DriverScan, SearchesOnlyWhenDue) {
  DriverScan scan;
  EXPECT_EQ(ToJson(scan.Snapshot()).dump(), R"({"updates":null,"checkedAt":0,"checking":false})");
  ASSERT_TRUE(scan.Begin(false, kT0));
  EXPECT_EQ(ToJson(scan.Snapshot()).dump(), R"({"updates":null,"checkedAt":0,"checking":true})");
  EXPECT_FALSE(scan.Begin(true, kT0));  // force never starts a second search
  scan.Finish(Updates({"A", "B"}), kT0 + 1000);
  EXPECT_EQ(scan.Snapshot().checked_at, kT0 + 1000);
  EXPECT_EQ(Titles(scan.Snapshot()), (std::vector<std::string>{"A", "B"}));

  EXPECT_FALSE(scan.Begin(false, kT0 + 1000 + 6 * kHour - 60 * 1000));  // 5 h 59 min
  EXPECT_TRUE(scan.Begin(false, kT0 + 1000 + 6 * kHour));               // 6 h
  auto during = scan.Snapshot();
  EXPECT_TRUE(during.checking);
  EXPECT_EQ(Titles(during), (std::vector<std::string>{"A", "B"}));  // the old result stays visible
  scan.Finish(Updates({"C"}), kT0 + 7 * kHour);
  EXPECT_TRUE(scan.Begin(true, kT0 + 7 * kHour + 1));  // forced, however fresh
}

TEST(DriverScan, FailuresKeepTheLastGoodResult) {
  DriverScan scan;
  ASSERT_TRUE(scan.Begin(false, kT0));
  scan.Finish(Fail("Windows Update unavailable: gone"), kT0 + 5);
  EXPECT_EQ(ToJson(scan.Snapshot()).dump(),
            R"({"updates":null,"checkedAt":0,"checking":false,"error":"Windows Update unavailable: gone"})");
  // Never succeeded: the next unforced call searches again, and the old error shows meanwhile.
  ASSERT_TRUE(scan.Begin(false, kT0 + 10));
  EXPECT_EQ(scan.Snapshot().error, "Windows Update unavailable: gone");
  EXPECT_TRUE(scan.Snapshot().checking);
  scan.Finish(Updates({"A"}), kT0 + 20);
  EXPECT_EQ(scan.Snapshot().error, "");

  ASSERT_TRUE(scan.Begin(true, kT0 + 30));
  scan.Finish(Fail("offline"), kT0 + 40);
  auto s = scan.Snapshot();
  EXPECT_EQ(Titles(s), std::vector<std::string>{"A"});
  EXPECT_EQ(s.checked_at, kT0 + 20);
  EXPECT_EQ(s.error, "offline");
  EXPECT_FALSE(scan.Begin(false, kT0 + 50));  // the success is still fresh

  ASSERT_TRUE(scan.Begin(true, kT0 + 60));
  scan.Finish(std::vector<Update>{}, kT0 + 70);
  EXPECT_EQ(ToJson(scan.Snapshot()).dump(),
            R"({"updates":null,"checkedAt":)" + std::to_string(kT0 + 70) + R"(,"checking":false})");
}

TEST(DriverScan, RemoveDropsEveryUpdateOfATitle) {
  DriverScan scan;
  ASSERT_TRUE(scan.Begin(false, kT0));
  scan.Finish(Updates({"A", "B", "A", "C"}), kT0);
  auto held = scan.Snapshot();
  scan.Remove({"A", "Z"});
  auto s = scan.Snapshot();
  EXPECT_EQ(Titles(s), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(s.checked_at, kT0);
  EXPECT_EQ(held.updates.size(), 4u);  // a snapshot is a copy
}

}  // namespace
}  // namespace vk::drivers
