#pragma once
// Work that must not be cut off when the program is asked to end (a move, a
// cleanup): the end waits until none is under way.
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

namespace vk {

class LastingWork {
 public:
  // Held while one piece of work runs; destroyed, from any thread, it ends it.
  class Token {
   public:
    Token() = default;
    Token(Token&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)) {}
    Token& operator=(Token&& o) noexcept {
      if (this != &o) {
        End();
        owner_ = std::exchange(o.owner_, nullptr);
      }
      return *this;
    }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { End(); }

   private:
    friend class LastingWork;
    explicit Token(LastingWork* owner) : owner_(owner) {}
    void End() {
      if (!owner_) return;
      {
        std::lock_guard lock(owner_->mu_);
        --owner_->running_;
      }
      owner_->cv_.notify_all();
      owner_ = nullptr;
    }
    LastingWork* owner_ = nullptr;
  };

  Token Begin() {
    std::lock_guard lock(mu_);
    ++running_;
    return Token(this);
  }

  int Running() const {
    std::lock_guard lock(mu_);
    return running_;
  }

  // Until no work is under way; false when `stop` was requested first.
  bool WaitIdle(const std::stop_token& stop) {
    std::unique_lock lock(mu_);
    return cv_.wait(lock, stop, [this] { return running_ == 0; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  int running_ = 0;
};

}  // namespace vk
