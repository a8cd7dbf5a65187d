#include <gtest/gtest.h>

#include "base/time.h"

namespace vk {
namespace {

TEST(Rfc3339, FormatsWithZoneAndTrimmedFraction) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(FormatRfc3339(zero), "0001-01-01T00:00:00Z");

  Time t = Time::FromUnixNanos(1'765'800'000'123'400'000, 3600);
  EXPECT_EQ(FormatRfc3339(t), "2025-12-15T13:00:00.1234+01:00");
  t.nanos = 0;
  EXPECT_EQ(FormatRfc3339(t), "2025-12-15T13:00:00+01:00");
  t.offset = -(5 * 3600 + 30 * 60);
  EXPECT_EQ(FormatRfc3339(t), "2025-12-15T06:30:00-05:30");
}

TEST(Rfc3339, ParsesWhatItWritesAndRefusesNonsense) {
  for (const char* s : {"0001-01-01T00:00:00Z", "2025-12-15T13:00:00.1234+01:00", "2024-02-29T23:59:59.999999999-05:30",
                        "1999-12-31T00:00:00Z"}) {
    auto t = ParseRfc3339(s);
    ASSERT_TRUE(t) << s;
    EXPECT_EQ(FormatRfc3339(*t), s);
  }
  EXPECT_TRUE(ParseRfc3339("0001-01-01T00:00:00Z")->IsZero());
  for (const char* s : {"", "yesterday", "2025-02-30T00:00:00Z", "2025-12-15 13:00:00Z", "2025-12-15T13:00:00",
                        "2025-12-15T25:00:00Z", "2025-12-15T13:00:00.Z", "2025-12-15T13:00:00+0100"})
    EXPECT_FALSE(ParseRfc3339(s)) << s;
}

TEST(Time, FiletimeAndDifference) {
  Time epoch = FromFiletime(116444736000000000ull);
  EXPECT_EQ(epoch.unix_seconds, 0);
  EXPECT_EQ(ToFiletime(epoch), 116444736000000000ull);
  Time a = Time::FromUnixNanos(0);
  Time b = Time::FromUnixNanos(3'600'000'000'000);
  EXPECT_EQ(NanosBetween(a, b), 3'600'000'000'000);
  EXPECT_EQ(NanosBetween(Time{}, b), INT64_MAX);  // saturates like Go
}

// Every count of nanoseconds, the ends of the range too, splits into whole
// seconds and a remainder in [0, 1e9) and comes back whole.
TEST(Time, NanosSplitAndComeBackAcrossTheWholeRange) {
  for (std::int64_t ns :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{-1'000'000'000}, std::int64_t{-1'000'000'001},
        std::int64_t{1'765'800'000'123'400'000}, INT64_MAX, INT64_MIN}) {
    Time t = Time::FromUnixNanos(ns);
    EXPECT_GE(t.nanos, 0) << ns;
    EXPECT_LT(t.nanos, 1'000'000'000) << ns;
    EXPECT_EQ(t.UnixNanos(), ns) << ns;
  }
  EXPECT_EQ(Time::FromUnixNanos(-1).unix_seconds, -1);
  EXPECT_EQ(Time::FromUnixNanos(-1).nanos, 999'999'999);
}

}  // namespace
}  // namespace vk
