#pragma once
// A point in time with the zone offset it was taken in. Unlike
// std::chrono::system_clock it reaches back to year 1, whose first second is
// the "zero time" that stands for "never".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk {

struct Time {
  static constexpr std::int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z
  std::int64_t unix_seconds = kZeroUnix;
  std::int32_t nanos = 0;   // 0..999,999,999
  std::int32_t offset = 0;  // seconds east of UTC
  bool IsZero() const { return unix_seconds == kZeroUnix && nanos == 0; }
  static Time FromUnixNanos(std::int64_t ns, std::int32_t offset = 0);
  // Nanoseconds since 1970, saturating at the int64 range.
  std::int64_t UnixNanos() const;
  friend bool operator==(const Time&, const Time&) = default;
};

// Nanoseconds from a to b, saturating like Go's Time.Sub.
std::int64_t NanosBetween(const Time& a, const Time& b);

// RFC 3339 with up to nine fractional digits, trailing zeros dropped.
std::string FormatRfc3339(const Time& t);
std::optional<Time> ParseRfc3339(std::string_view s);

// Windows FILETIME (100 ns ticks since 1601) to a UTC time.
Time FromFiletime(std::uint64_t ticks);
std::uint64_t ToFiletime(const Time& t);

}  // namespace vk
