#include "program/lifetime.h"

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
  if (!first) now_.request_stop();
  return first && work_.Running() > 0;
}

void Lifetime::Wait() {
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ended_; });
  }
  (void)work_.WaitIdle(now_.get_token());
}

void EndWhenNoPage(const std::function<int()>& pages, Lifetime& life, const PageWatch& watch,
                   const std::stop_token& stop) {
  using Clock = std::chrono::steady_clock;
  bool seen = false;
  auto last = Clock::now();
  std::mutex mu;
  std::condition_variable_any cv;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(mu);
      cv.wait_for(lock, stop, watch.tick, [] { return false; });
    }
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
