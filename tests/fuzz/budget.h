#pragma once
// How much a fuzz test does: VESKARI_FUZZ_ROUNDS rounds at most (15 unless
// set), and no new round once VESKARI_FUZZ_SECONDS have passed since the test
// began (no limit unless set), so a slow machine's sanitizer tier still takes
// a fixed time.
#include <chrono>
#include <cstdlib>

namespace vk::test {

class FuzzBudget {
 public:
  FuzzBudget() : start_(std::chrono::steady_clock::now()) {
    const char* r = std::getenv("VESKARI_FUZZ_ROUNDS");
    const int n = r ? std::atoi(r) : 0;
    rounds_ = n > 0 ? n : 15;
    const char* s = std::getenv("VESKARI_FUZZ_SECONDS");
    seconds_ = s ? std::atoi(s) : 0;
  }
  int Rounds() const { return rounds_; }
  // Whether the time for new rounds is up.
  bool Spent() const {
    return seconds_ > 0 && std::chrono::steady_clock::now() - start_ >= std::chrono::seconds(seconds_);
  }

 private:
  std::chrono::steady_clock::time_point start_;
  int rounds_ = 15;
  int seconds_ = 0;
};

}  // namespace vk::test
