// A move, a move back and a leftover deletion, each killed in a child process
// at every step in turn: before each change to the disk (every journal write,
// rename, junction and removed entry) and after each file of the copy. Then a
// fresh start recovers, and whatever the page would offer is taken at its
// word: the program's files are whole at the install path, byte for byte,
// even after every offered leftover has been deleted, and no journal entry
// stays without saying why. The recovery is then itself killed at each of its
// own steps in turn, again and again until one runs through. Linux only: it
// needs fork and SIGKILL.
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "mover/fixture.h"
#include "mover/mover_internal.h"
#include "support/contents.h"

namespace vk {
namespace {

enum class Op { Move, MoveBack, DeleteLeftover, Recover };

// One machine for one run: a fixture that is not itself a test.
struct World : test::MoverTest {
  void TestBody() override {}
};

using test::Contents;

struct Killed {
  bool reached = false;  // false: the operation ended before the step
};

// Runs the operation in a child that stops at its `step`-th change; kills it there.
Killed RunUntil(World& w, Op op, const std::string& install, const std::string& leftover, int step) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    int seen = 0;
    auto count = [&] {
      if (++seen != step) return;
      char c = 'r';
      (void)!::write(fds[1], &c, 1);
      for (;;) ::pause();
    };
    w.files.before_change = [&](const std::string&) { count(); };
    w.volumes.before_link = count;
    w.tools.after_file = [&](const std::string&) { count(); };
    switch (op) {
      case Op::Move:
        (void)mover::Move(w.ctx, install, "D:", nullptr);
        break;
      case Op::MoveBack:
        (void)mover::MoveBack(w.ctx, install, nullptr);
        break;
      case Op::DeleteLeftover:
        (void)mover::DeleteLeftover(w.ctx, leftover);
        break;
      case Op::Recover:
        mover::Recover(w.ctx);
        break;
    }
    char c = 'd';
    (void)!::write(fds[1], &c, 1);
    ::_exit(0);
  }
  ::close(fds[1]);
  pollfd pfd{fds[0], POLLIN, 0};
  char got = 0;
  bool answered = ::poll(&pfd, 1, 30'000) == 1 && ::read(fds[0], &got, 1) == 1;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  EXPECT_TRUE(answered) << "the child hung at step " << step;
  return Killed{got == 'r'};
}

// A machine with a registered program (and for a leftover deletion, a
// leftover), set up as the operation finds it.
struct Machine {
  std::unique_ptr<World> w = std::make_unique<World>();
  std::string install, leftover;
  std::map<std::string, std::string> before;

  explicit Machine(Op op) {
    install = w->Game();
    w->Write(path::Join({install, "data", "level2.pak"}), std::string(5000, 'M'));
    leftover = w->OnD("Moved Programs/Old Tool");
    if (op != Op::Move) {
      auto moved = mover::Move(w->ctx, install, "D:", nullptr);
      EXPECT_TRUE(moved) << moved.error().message;
    }
    if (op == Op::DeleteLeftover) {
      w->Write(path::Join({leftover, "tool.exe"}), "MZ-tool");
      w->Write(path::Join({leftover, "lib", "a.dll"}), std::string(700, 'a'));
    }
    before = Contents(install);
    EXPECT_EQ(before.size(), 3u);
  }

  // A fresh start: recovery, then what the page shows, taken at its word.
  void ExpectWhole() {
    mover::Recover(w->ctx);
    auto installs = mover::Enumerate(w->ctx);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].path, install);
    EXPECT_EQ(Contents(install), before);
    for (const auto& e : mover::ReadJournal(w->ctx)) EXPECT_FALSE(e.reason.empty()) << e.file << ": no reason given";
    EXPECT_TRUE(mover::ReadJournal(w->ctx).empty()) << "recovery could not finish";
    for (const auto& l : mover::Leftovers(w->ctx)) {
      auto deleted = mover::DeleteLeftover(w->ctx, l.path);
      EXPECT_TRUE(deleted) << deleted.error().message;
    }
    EXPECT_EQ(Contents(install), before) << "a leftover held the program";
    EXPECT_FALSE(Exists(NativeFiles(), install + ".corvane-old"));
  }
};

bool LinksWork() {
  test::TempDir dir;
  return test::MakeDirLink(dir.Path(), dir.At("link-probe"));
}

struct KilledMover : ::testing::TestWithParam<Op> {
  void SetUp() override {
    if (!LinksWork()) GTEST_SKIP() << "no directory links here";
  }
};
struct KilledRecovery : KilledMover {};

TEST_P(KilledMover, EveryStepRecoversWithEveryByte) {
  const Op op = GetParam();
  int step = 1;
  for (; step < 200; ++step) {
    SCOPED_TRACE("killed before change " + std::to_string(step));
    Machine s(op);
    if (!RunUntil(*s.w, op, s.install, s.leftover, step).reached) break;
    s.ExpectWhole();
  }
  EXPECT_GT(step, 5) << "the operation made too few changes to be killed in between";
  EXPECT_LT(step, 200);
}

// The operation killed at one step; then a recovery killed at its `cut`-th
// change, for each cut in turn, and the next recovery killed at its own
// `cut`-th change again, before one runs through.
TEST_P(KilledRecovery, KilledAtEachOfItsStepsStillEndsWhole) {
  const Op op = GetParam();
  int step = 1;
  int longest = 0;  // the most changes a cut-off recovery had made
  for (; step < 200; ++step) {
    bool reached = true;
    for (int cut = 1; cut < 60; ++cut) {
      SCOPED_TRACE("operation killed before change " + std::to_string(step) + ", recoveries before their change " +
                   std::to_string(cut));
      Machine s(op);
      reached = RunUntil(*s.w, op, s.install, s.leftover, step).reached;
      if (!reached) break;
      if (!RunUntil(*s.w, Op::Recover, s.install, s.leftover, cut).reached) break;  // every cut was tried
      longest = std::max(longest, cut);
      (void)RunUntil(*s.w, Op::Recover, s.install, s.leftover, cut);
      s.ExpectWhole();
    }
    if (!reached) break;
  }
  EXPECT_GT(step, 5);
  EXPECT_GT(longest, 2) << "no recovery was ever cut off in its middle";
}

std::string OpName(const ::testing::TestParamInfo<Op>& i) {
  static const char* const kNames[] = {"Move", "MoveBack", "DeleteLeftover", "Recover"};
  return kNames[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(EachOperation, KilledMover, ::testing::Values(Op::Move, Op::MoveBack, Op::DeleteLeftover),
                         OpName);
INSTANTIATE_TEST_SUITE_P(EachOperation, KilledRecovery, ::testing::Values(Op::Move, Op::MoveBack), OpName);

}  // namespace
}  // namespace vk
#endif
