// When the program ends: a closed window, a page gone or Ctrl+C asks for the
// end, and the end waits for a move or a cleanup under way; a second Ctrl+C
// does not wait.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "mover/fixture.h"
#include "program/lifetime.h"
#include "support/contents.h"

namespace vk {
namespace {

using namespace std::chrono_literals;

const program::PageWatch kQuick{1ms, 30ms, 30ms};

// Whether the future is ready within a moment: long enough for a thread
// that is free to end, short beside the work the tests hold open.
template <class T>
bool EndsSoon(std::future<T>& f) {
  return f.wait_for(2s) == std::future_status::ready;
}
template <class T>
bool StillWaiting(std::future<T>& f) {
  return f.wait_for(100ms) == std::future_status::timeout;
}

TEST(Lifetime, TheEndWaitsForLastingWork) {
  LastingWork work;
  program::Lifetime life(work);
  auto token = work.Begin();
  auto ended = std::async(std::launch::async, [&] { life.Wait(); });
  EXPECT_TRUE(StillWaiting(ended)) << "ended before anyone asked";
  life.End();
  EXPECT_TRUE(StillWaiting(ended)) << "ended while work ran";
  token = LastingWork::Token();
  EXPECT_TRUE(EndsSoon(ended));
}

TEST(Lifetime, ASecondInterruptDoesNotWait) {
  LastingWork work;
  program::Lifetime life(work);
  auto token = work.Begin();
  auto ended = std::async(std::launch::async, [&] { life.Wait(); });
  EXPECT_TRUE(life.Interrupt()) << "the first one is told that work still runs";
  EXPECT_TRUE(StillWaiting(ended));
  EXPECT_FALSE(life.Interrupt());
  EXPECT_TRUE(EndsSoon(ended));

  LastingWork idle;
  program::Lifetime quiet(idle);
  EXPECT_FALSE(quiet.Interrupt()) << "nothing to wait for";
  quiet.Wait();
}

TEST(Lifetime, APageThatGoesAwayEndsTheProgram) {
  LastingWork work;
  program::Lifetime life(work);
  std::atomic<int> pages = 0;
  std::jthread watcher(
      [&](std::stop_token stop) { program::EndWhenNoPage([&] { return pages.load(); }, life, kQuick, stop); });
  pages = 1;
  auto ended = std::async(std::launch::async, [&] { life.Wait(); });
  EXPECT_TRUE(StillWaiting(ended)) << "ended with a page connected";
  pages = 0;
  EXPECT_TRUE(EndsSoon(ended));
}

// A move whose page closes mid-copy: the program waits, and the move ends
// whole, with nothing left in the journal.
using MoveLifetime = test::MoverTest;

TEST_F(MoveLifetime, AMoveOutlivesItsPage) {
  LastingWork work;
  ctx.lasting = &work;
  program::Lifetime life(work);
  const std::string install = Game();
  const auto before = test::Contents(install);
  std::latch copying(1), release(1);
  tools.after_file = [&](const std::string&) {
    copying.count_down();
    release.wait();
  };
  auto moved = std::async(std::launch::async, [&] { return mover::Move(ctx, install, "D:", nullptr); });
  copying.wait();
  std::atomic<int> pages = 0;  // the page is gone
  std::jthread watcher(
      [&](std::stop_token stop) { program::EndWhenNoPage([&] { return pages.load(); }, life, kQuick, stop); });
  auto ended = std::async(std::launch::async, [&] { life.Wait(); });
  EXPECT_TRUE(StillWaiting(ended)) << "the program ended in the middle of the copy";
  release.count_down();
  EXPECT_TRUE(EndsSoon(ended));
  auto result = moved.get();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(test::Contents(install), before);
  EXPECT_TRUE(mover::ReadJournal(ctx).empty());
}

}  // namespace
}  // namespace vk
