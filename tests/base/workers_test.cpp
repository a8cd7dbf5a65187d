#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/workers.h"

namespace vk {
namespace {

// Every job runs exactly once, never more than the limit at a time, and the
// limit is reached when there is work for it. Many short rounds, since a lost
// wake-up between one job's end and the next one's start shows as a hang.
TEST(RunAtMost, EachJobOnceAndNeverMoreThanTheLimitAtOnce) {
  struct Case {
    std::size_t at_once, count;
    int rounds;
  };
  const Case cases[] = {{1, 20, 5}, {3, 200, 20}, {8, 24, 20}, {0, 12, 5}, {4, 0, 1}, {16, 3, 5}};
  for (const auto& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      std::vector<std::atomic<int>> runs(c.count);
      std::atomic<std::size_t> now{0}, most{0};
      RunAtMost(c.at_once, c.count, [&](std::size_t i) {
        std::size_t n = ++now;
        for (std::size_t m = most; n > m && !most.compare_exchange_weak(m, n);) {
        }
        if (round == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // so they overlap
        ++runs[i];
        --now;
      });
      for (std::size_t i = 0; i < c.count; ++i)
        ASSERT_EQ(runs[i].load(), 1) << c.at_once << "/" << c.count << " job " << i;
      const std::size_t limit = c.at_once == 0 ? c.count : std::min(c.at_once, c.count);
      EXPECT_LE(most.load(), limit) << c.at_once << "/" << c.count;
      if (round == 0 && c.count > 1 && limit > 1) {
        EXPECT_GE(most.load(), 2u) << c.at_once << "/" << c.count;
      }
    }
  }
}

// Ticks come until the owner goes, and its going ends even a long wait at
// once (a lost wake-up would leave the join waiting: the test would hang).
TEST(Every, TicksUntilDestroyedAndEndsALongWaitAtOnce) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> ticks{0};
    {
      Every every(std::chrono::milliseconds(1), [&] {
        ++ticks;
        return true;
      });
      while (ticks < 3) std::this_thread::yield();
    }
    const int after = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_EQ(ticks.load(), after) << "a tick after the owner went";
  }
  std::atomic<int> ticks{0};
  for (int round = 0; round < 200; ++round) {
    Every idle(std::chrono::hours(1), [&] {
      ++ticks;
      return true;
    });
  }
  EXPECT_EQ(ticks.load(), 0);
}

TEST(Every, ATickThatAnswersFalseIsTheLast) {
  std::atomic<int> ticks{0};
  {
    Every every(std::chrono::milliseconds(1), [&] { return ++ticks < 3; });
    while (ticks < 3) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ticks.load(), 3);
}

}  // namespace
}  // namespace vk
