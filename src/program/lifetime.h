#pragma once
// When the program ends. The window closing, the page going away, a quit or
// Ctrl+C each ask for the end; the end then waits for work that must not be
// cut off (a move, its recovery, a cleanup). A second Ctrl+C ends at once.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include "base/lasting.h"

namespace vk::program {

class Lifetime {
 public:
  explicit Lifetime(LastingWork& work) : work_(work) {}
  // The window closed, the page is gone, or the program was told to quit.
  void End();
  // Ctrl+C. True when this one only asked for the end and work still runs,
  // so the user can be told that a second one stops at once.
  bool Interrupt();
  // Until the program may end: asked to, and no lasting work under way (or
  // interrupted twice).
  void Wait();

 private:
  LastingWork& work_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ended_ = false;
  int interrupts_ = 0;
};

// How long the program waits for a page before it takes the window for closed.
struct PageWatch {
  std::chrono::milliseconds tick{250};
  std::chrono::milliseconds first{60'000};  // for the first page: a browser may be slow to start
  std::chrono::milliseconds later{10'000};  // once a page has been seen
};

// Ends the lifetime once no page has been connected for the watch's time;
// returns then, or within a tick of `stop` being requested. `pages` answers how many are connected.
void EndWhenNoPage(const std::function<int()>& pages, Lifetime& life, const PageWatch& watch,
                   const std::stop_token& stop = {});

}  // namespace vk::program
