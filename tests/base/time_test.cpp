#include <gtest/gtest.h>

#include "base/time.h"

namespace vk {
namespace {

TEST(Rfc3339, FormatsWithZoneAndTrimmedFraction) {
  Time zero;
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(format_rfc3339(zero), "0001-01-01T00:00:00Z");

  Time t = Time::from_unix_nanos(1'765'800'000'123'400'000, 3600);
  EXPECT_EQ(format_rfc3339(t), "2025-12-15T13:00:00.1234+01:00");
  t.nanos = 0;
  EXPECT_EQ(format_rfc3339(t), "2025-12-15T13:00:00+01:00");
  t.offset = -(5 * 3600 + 30 * 60);
  EXPECT_EQ(format_rfc3339(t), "2025-12-15T06:30:00-05:30");
}

TEST(Rfc3339, ParsesWhatItWritesAndRefusesNonsense) {
  for (const char* s : {"0001-01-01T00:00:00Z", "2025-12-15T13:00:00.1234+01:00", "2024-02-29T23:59:59.999999999-05:30",
                        "1999-12-31T00:00:00Z"}) {
    auto t = parse_rfc3339(s);
    ASSERT_TRUE(t) << s;
    EXPECT_EQ(format_rfc3339(*t), s);
  }
  EXPECT_TRUE(parse_rfc3339("0001-01-01T00:00:00Z")->is_zero());
  for (const char* s : {"", "yesterday", "2025-02-30T00:00:00Z", "2025-12-15 13:00:00Z", "2025-12-15T13:00:00",
                        "2025-12-15T25:00:00Z", "2025-12-15T13:00:00.Z", "2025-12-15T13:00:00+0100"})
    EXPECT_FALSE(parse_rfc3339(s)) << s;
}

TEST(Time, FiletimeAndDifference) {
  Time epoch = from_filetime(116444736000000000ull);
  EXPECT_EQ(epoch.unix_seconds, 0);
  EXPECT_EQ(to_filetime(epoch), 116444736000000000ull);
  Time a = Time::from_unix_nanos(0);
  Time b = Time::from_unix_nanos(3'600'000'000'000);
  EXPECT_EQ(nanos_between(a, b), 3'600'000'000'000);
  EXPECT_EQ(nanos_between(Time{}, b), INT64_MAX);  // saturates like Go
}

}  // namespace
}  // namespace vk
