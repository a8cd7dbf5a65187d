#pragma once
#include <atomic>

#include "platform/clock.h"

namespace vk::fakes {

// A clock that stands still until the test moves it.
struct FakeClock final : Clock {
  Time t = Time::from_unix_nanos(1'765'800'000'000'000'000, 3600);
  Time now() const override { return t; }
  void advance_hours(double h) {
    std::int64_t ns = static_cast<std::int64_t>(h * 3.6e12);
    std::int32_t off = t.offset;
    t = Time::from_unix_nanos(t.unix_nanos() + ns, off);
  }
};

}  // namespace vk::fakes
