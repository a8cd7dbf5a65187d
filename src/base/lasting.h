#pragma once
// Work that must not be cut off when the program is asked to end (a move, a
// cleanup): the end waits until none is under way.
#include <condition_variable>
#include <mutex>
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

  // Until no work is under way, or Abandon was called.
  void WaitIdle() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return running_ == 0 || abandoned_; });
  }

  // Ends every wait of WaitIdle at once, now and later: the user will not wait.
  // (A flag rather than a stop_token: libstdc++'s stop-token waits can lose a
  // wake-up in the Windows build.)
  void Abandon() {
    {
      std::lock_guard lock(mu_);
      abandoned_ = true;
    }
    cv_.notify_all();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
  bool abandoned_ = false;
};

}  // namespace vk
