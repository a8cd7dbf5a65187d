#include "program/lifetime.h"

#include <thread>

namespace vk::program {

void Lifetime::End() {
  {
    std::lock_guard lock(mu_);
    ended_ = true;
  }
  cv_.notify_all();
}

bool Lifetime::Interrupt() {
  bool first = false;
  {
    std::lock_guard lock(mu_);
    ended_ = true;
    first = ++interrupts_ == 1;
  }
  cv_.notify_all();
  if (!first) work_.Abandon();
  return first && work_.Running() > 0;
}

void Lifetime::Wait() {
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ended_; });
  }
  work_.WaitIdle();
}

void EndWhenNoPage(const std::function<int()>& pages, Lifetime& life, const PageWatch& watch,
                   const std::stop_token& stop) {
  using Clock = std::chrono::steady_clock;
  bool seen = false;
  auto last = Clock::now();
  while (!stop.stop_requested()) {
    // A plain sleep: a stop is seen within a tick, and no wake-up can be lost.
    std::this_thread::sleep_for(watch.tick);
    if (stop.stop_requested()) return;
    if (pages() > 0) {
      seen = true;
      last = Clock::now();
    } else if (Clock::now() - last > (seen ? watch.later : watch.first)) {
      life.End();
      return;
    }
  }
}

}  // namespace vk::program
