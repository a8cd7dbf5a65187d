#pragma once
// The walks of an answer on a few workers, where a walk hands a folder it
// meets to a worker that would otherwise wait. A drive whose weight lies in
// one folder keeps every worker reading, which a cold drive needs: its time
// goes into reads that wait, not into the processor.
//
// Each piece is a walk of its own, in name order. A piece split off at the
// folder a walk met at its place `seq` fits, in the single walk of the
// answered folder, between that place and the next, so Before orders the
// places of all pieces as that one walk would meet them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/ledger.h"

namespace vk::storage {

enum class Split {
  WhenIdle,  // only while a worker waits
  Never,     // one walk per folder of the answer (tests: the answer to compare with)
  Always,    // every folder a walk may hand off (tests: the most pieces there can be)
};

class Pieces {
 public:
  static constexpr std::size_t kLongestHandOff = 1024;  // bytes of a path handed off

  // One piece per child of the answered folder, numbered as the children
  // are; those with an empty path are not walked (files, links).
  explicit Pieces(std::vector<std::string> top_paths, Split split = Split::WhenIdle);
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;

  // One walk to make: by the worker numbered `worker` (from 0), of the
  // folder at `path`, as the walk numbered `piece`, below the child `top`.
  struct Job {
    std::size_t worker;
    std::uint32_t piece;
    std::uint32_t top;
    std::string path;
  };
  using WalkFn = std::function<void(const Job&)>;
  // Walks every top piece and every piece split off, on at most `workers`
  // threads (this one when none can be started). Returns once all have ended.
  void Run(std::size_t workers, const WalkFn& walk);

  // Asked by the walk of piece `from` for the folder `dir`/`name` it met at
  // `seq`: the number of the piece it becomes when another worker walks it,
  // and the asking walk skips it.
  std::optional<std::uint32_t> HandOff(std::uint32_t from, std::uint64_t seq, const std::string& dir,
                                       const std::string& name);

  // The child of the answered folder a piece lies under (once Run has
  // ended), and the order of two places of the single walk (at any time).
  std::uint32_t TopOf(std::uint32_t piece) const { return pieces_[piece].top; }
  bool Before(const Place& a, const Place& b) const;

 private:
  // What orders a piece's places; kept for every piece, so kept small.
  struct Piece {
    std::uint32_t top = 0;
    std::uint32_t from = 0;  // the piece split from; a top's is itself
    std::uint64_t at = 0;    // the place there of the folder this piece walks
  };
  struct Waiting {
    std::uint32_t piece;
    std::string path;
  };
  // The places of the pieces a place lies in, from its top down, then its own.
  std::vector<std::uint64_t> Chain(const Place& p) const;
  void Work(std::size_t worker, const WalkFn& walk);

  const Split split_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Piece> pieces_;
  std::deque<Waiting> queue_;         // pieces not yet taken
  std::atomic<std::size_t> idle_{0};  // workers waiting for a piece; changed under mu_
  std::size_t busy_ = 0;              // workers walking one
};

}  // namespace vk::storage
