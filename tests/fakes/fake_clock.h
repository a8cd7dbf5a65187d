#pragma once
#include <atomic>

#include "platform/clock.h"

namespace vk::fakes {

// A clock that stands still until the test moves it.
struct FakeClock final : Clock {
  Time t = Time::FromUnixNanos(1'765'800'000'000'000'000, 3600);
  Time Now() const override { return t; }
  void AdvanceHours(double h) {
    std::int64_t ns = static_cast<std::int64_t>(h * 3.6e12);
    std::int32_t off = t.offset;
    t = Time::FromUnixNanos(t.UnixNanos() + ns, off);
  }
};

}  // namespace vk::fakes
