#pragma once
// Work on threads of its own: a few at a time, or every so often. Both rest on
// a mutex and a condition variable alone: in the Windows build libstdc++'s
// std::counting_semaphore, and the waits on a std::stop_token that are built
// on it, can lose a wake-up, and a join then waits for ever (both did).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vk {

// Runs work(i) for each i below `count`, each on a thread of its own, at most
// `at_once` at a time (0: no limit); where no thread can be had, on this one.
// Returns once every one has ended.
inline void RunAtMost(std::size_t at_once, std::size_t count, const std::function<void(std::size_t)>& work) {
  if (at_once == 0) at_once = count;
  std::mutex mu;
  std::condition_variable ended;
  std::size_t running = 0;
  std::vector<std::jthread> workers;  // declared last: joined before the rest goes
  workers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    {
      std::unique_lock lock(mu);
      ended.wait(lock, [&] { return running < at_once; });
      ++running;
    }
    auto job = [&, i] {
      work(i);
      {
        std::lock_guard lock(mu);
        --running;
      }
      ended.notify_one();
    };
    try {
      workers.emplace_back(job);
    } catch (const std::system_error&) {
      job();
    }
  }
}

// Runs `tick` on a thread of its own every `every` until it answers false or
// this is destroyed; the destructor ends the wait at once and joins.
class Every {
 public:
  Every(std::chrono::steady_clock::duration every, std::function<bool()> tick)
      : thread_([this, every, tick = std::move(tick)] {
          std::unique_lock lock(mu_);
          while (!ended_.wait_for(lock, every, [this] { return stopping_; })) {
            lock.unlock();
            bool more = tick();
            lock.lock();
            if (!more) return;
          }
        }) {}
  Every(const Every&) = delete;
  Every& operator=(const Every&) = delete;
  ~Every() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable ended_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is there
};

}  // namespace vk
