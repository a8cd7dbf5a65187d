#include "storage/pieces.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/files.h"

namespace vk::storage {

Pieces::Pieces(std::vector<std::string> top_paths, Split split) : split_(split) {
  for (std::uint32_t i = 0; i < top_paths.size(); ++i) {
    if (!top_paths[i].empty()) queue_.push_back({i, std::move(top_paths[i])});
    pieces_.push_back({i, i, 0});
  }
}

void Pieces::Run(std::size_t workers, const WalkFn& walk) {
  std::vector<std::jthread> threads;
  try {
    while (threads.size() < workers) threads.emplace_back([&, n = threads.size()] { Work(n, walk); });
  } catch (const std::system_error&) {
    // Out of threads: the ones started, or this one, do all the work.
  }
  if (threads.empty()) Work(0, walk);
}

void Pieces::Work(std::size_t worker, const WalkFn& walk) {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    // Nothing queued and nobody walking: no piece can come any more.
    cv_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
    --idle_;
    if (queue_.empty()) {
      cv_.notify_all();
      return;
    }
    Waiting next = std::move(queue_.front());
    queue_.pop_front();
    const Job job{worker, next.piece, pieces_[next.piece].top, std::move(next.path)};
    ++busy_;
    lock.unlock();
    walk(job);
    lock.lock();
    --busy_;
    if (busy_ == 0 && queue_.empty()) cv_.notify_all();
  }
}

std::optional<std::uint32_t> Pieces::HandOff(std::uint32_t from, std::uint64_t seq, const std::string& dir,
                                             const std::string& name) {
  if (split_ == Split::Never) return std::nullopt;
  if (split_ == Split::WhenIdle && idle_.load(std::memory_order_relaxed) == 0) return std::nullopt;
  // A piece opens its folder by path; the walk that met it reaches it
  // through its parent's handle, past the system's limit on paths.
  if (dir.size() + name.size() >= kLongestHandOff) return std::nullopt;
  std::string path = dir;
  JoinName(path, name);
  std::uint32_t piece = 0;
  {
    std::lock_guard lock(mu_);
    // A worker already woken for a queued piece is not waiting for this one.
    if (split_ == Split::WhenIdle && idle_ <= queue_.size()) return std::nullopt;
    piece = static_cast<std::uint32_t>(pieces_.size());
    queue_.push_back({piece, std::move(path)});
    pieces_.push_back({pieces_[from].top, from, seq});
  }
  cv_.notify_one();
  return piece;
}

std::vector<std::uint64_t> Pieces::Chain(const Place& p) const {
  std::vector<std::uint64_t> chain{p.seq};
  for (std::uint32_t at = p.walk; pieces_[at].from != at; at = pieces_[at].from) chain.push_back(pieces_[at].at);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

bool Pieces::Before(const Place& a, const Place& b) const {
  if (a.walk == b.walk) return a.seq < b.seq;
  std::lock_guard lock(mu_);  // pieces may be split off meanwhile
  if (TopOf(a.walk) != TopOf(b.walk)) return TopOf(a.walk) < TopOf(b.walk);
  const auto ca = Chain(a), cb = Chain(b);
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

}  // namespace vk::storage
