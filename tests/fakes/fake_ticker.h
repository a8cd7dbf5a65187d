#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace vk::fakes {

// A monotonic clock that stands still until the test moves it; safe to read
// from many threads.
struct FakeTicker {
  std::atomic<std::int64_t> ns{0};
  std::function<std::chrono::steady_clock::time_point()> Fn() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns.load())); };
  }
  void Advance(std::chrono::nanoseconds d) { ns += d.count(); }
};

}  // namespace vk::fakes
