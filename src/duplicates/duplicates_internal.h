#pragma once
// The parts of the search its own files share and its tests reach.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "duplicates/duplicates.h"

namespace vk::duplicates {

// XXH3 of 128 bits. Measured on a warm cache (400 MB, 1 MiB reads, one
// thread): XXH3-128 hashes at 8.5 GB/s, SHA-256 at 1.8 GB/s even with the
// processor's SHA instructions. The bytes are compared again before any copy
// goes, so the hash need not resist an attacker.
struct Digest {
  std::uint64_t low = 0, high = 0;
  friend auto operator<=>(const Digest&, const Digest&) = default;
};

// The digest of bytes held whole.
Digest HashOf(std::span<const char> bytes);

// The digest of bytes that come in pieces.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void Add(std::span<const char> bytes);
  Digest Done() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The counts a progress report reads; workers add to them as they go.
struct Counts {
  std::atomic<std::int64_t> files_done{0};
  std::atomic<std::int64_t> files_total{0};
  std::atomic<std::uint64_t> bytes_done{0};
  std::atomic<std::uint64_t> bytes_total{0};
};

// Reports at most once per kProgressEvery of the ticker, from any thread.
class Reporter {
 public:
  Reporter(const ProgressFn& fn, const storage::Ticker& now) : fn_(fn), now_(now) {}
  // A new phase with its totals; its counts start from nothing.
  void Phase(std::string_view phase, std::int64_t files, std::uint64_t bytes);
  Counts& Tally() { return counts_; }
  // Reports now when the last report is old enough.
  void Tick();
  // The last report, whatever the time.
  void Done(std::int64_t files, std::uint64_t bytes);

 private:
  void Send(const Progress& p);

  const ProgressFn& fn_;
  const storage::Ticker& now_;
  Counts counts_;
  std::mutex mu_;
  std::string_view phase_ = "walking";
  bool sent_ = false;
  std::chrono::steady_clock::time_point last_;
};

// Runs job(i, buffer) for every i below `count` on up to kWorkers threads,
// each with a kChunk buffer of its own.
void RunJobs(std::size_t count, const std::function<void(std::size_t, std::vector<char>&)>& job);

// Whether the two files hold the same bytes, read side by side in chunks.
Result<bool> SameBytes(Files& files, const std::string& a, const std::string& b);

}  // namespace vk::duplicates
