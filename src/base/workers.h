#pragma once
// Work spread over threads of its own, a few at a time.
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
// Returns once every one has ended. A mutex and a condition variable rather
// than std::counting_semaphore, whose libstdc++ form can lose a wake-up and
// hang (it did, in the Windows build).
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

}  // namespace vk
