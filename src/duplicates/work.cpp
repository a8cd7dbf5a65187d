// What the search's phases share: progress reports, workers and reading.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "duplicates/duplicates_internal.h"

namespace vk::duplicates {

void Reporter::Phase(std::string_view phase, std::int64_t files, std::uint64_t bytes) {
  {
    std::lock_guard lock(mu_);
    phase_ = phase;
  }
  counts_.files_done = 0;
  counts_.bytes_done = 0;
  counts_.files_total = files;
  counts_.bytes_total = bytes;
  Tick();
}

void Reporter::Tick() {
  if (!fn_) return;
  const auto now = now_();
  std::lock_guard lock(mu_);
  if (sent_ && now - last_ < kProgressEvery) return;
  sent_ = true;
  last_ = now;
  Send({phase_, counts_.files_done, counts_.files_total, counts_.bytes_done, counts_.bytes_total});
}

void Reporter::Done(std::int64_t files, std::uint64_t bytes) {
  if (!fn_) return;
  std::lock_guard lock(mu_);
  Send({"done", files, files, bytes, bytes});
}

// Called with the lock held, so reports never overlap or come out of order.
void Reporter::Send(const Progress& p) { fn_(p); }

void RunJobs(std::size_t count, const std::function<void(std::size_t, std::vector<char>&)>& job) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(kChunk);
    for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i, buffer);
  };
  std::vector<std::jthread> workers;
  try {
    while (workers.size() < std::min<std::size_t>(kWorkers, count)) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Out of threads: the ones started, or this one, do all the work.
  }
  if (workers.empty()) work();
}

Result<bool> SameBytes(Files& files, const std::string& a, const std::string& b) {
  auto x = TRY(files.OpenRead(a));
  auto y = TRY(files.OpenRead(b));
  std::vector<char> p(kChunk), q(kChunk);
  for (std::uint64_t at = 0;; at += kChunk) {
    std::size_t n = TRY(x->ReadAt(at, p));
    std::size_t m = TRY(y->ReadAt(at, q));
    if (n != m || std::memcmp(p.data(), q.data(), n) != 0) return false;
    if (n < kChunk) return true;
  }
}

}  // namespace vk::duplicates
