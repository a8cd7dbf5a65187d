// A move killed at each stage in turn, in a child process on real folders:
// what is left is the untouched source (and at most a copy that the leftover
// scan lists), or the finished move. Linux only: it needs fork and SIGKILL.
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mover/fixture.h"

namespace vk {
namespace {

using test::MoverTest;

enum class Stage { Copying, Verified, Aside, Junction, DeletingAside };

struct KilledMove : MoverTest, ::testing::WithParamInterface<Stage> {
  std::string s, dest, aside;
  int pipe_fds[2] = {-1, -1};

  // In the child: tells the parent the stage is reached and waits for the end.
  [[noreturn]] void Reached() {
    char c = 'r';
    (void)!::write(pipe_fds[1], &c, 1);
    for (;;) ::pause();
  }

  void Arm(Stage stage, mover::ProgressFn& progress) {
    switch (stage) {
      case Stage::Copying:
        tools.after_file = [this](const std::string&) { Reached(); };
        break;
      case Stage::Verified:
        progress = [this](const mover::Progress& p) {
          if (p.stage == "switching") Reached();
        };
        break;
      case Stage::Aside:
        tools.before_link = [this] { Reached(); };
        break;
      case Stage::Junction:
        progress = [this](const mover::Progress& p) {
          if (p.stage == "cleaning") Reached();
        };
        break;
      case Stage::DeletingAside:
        files.before_remove_all = [this](const std::string& p) {
          if (p != aside) return;
          (void)NativeFiles().Remove(path::Join({p, "game.exe"}));
          Reached();
        };
        break;
    }
  }

  bool Reachable(const std::string& install) {
    return Read(path::Join({install, "game.exe"})) == "MZ-game" &&
           Read(path::Join({install, "data", "level1.pak"})) == std::string(3000, 'L');
  }
};

TEST_P(KilledMove, LeavesTheSourceOrTheFinishedMove) {
  if (!test::MakeDirLink(OnC("x"), OnC("probe"))) GTEST_SKIP() << "no directory links here";
  s = Game();
  dest = OnD("Moved Programs/Game");
  aside = s + ".corvane-old";
  ASSERT_EQ(::pipe(pipe_fds), 0);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    mover::ProgressFn progress;
    Arm(GetParam(), progress);
    auto r = mover::Move(ctx, s, "D:", progress);
    char c = r ? 'd' : 'e';  // ended without reaching the stage
    (void)!::write(pipe_fds[1], &c, 1);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  pollfd pfd{pipe_fds[0], POLLIN, 0};
  char got = 0;
  bool ready = ::poll(&pfd, 1, 30'000) == 1 && ::read(pipe_fds[0], &got, 1) == 1;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipe_fds[0]);
  ASSERT_TRUE(ready) << "the child never reached the stage";
  ASSERT_EQ(got, 'r');
  ASSERT_TRUE(WIFSIGNALED(status));

  auto info = NativeFiles().Lstat(s);
  auto installs = mover::Enumerate(ctx);
  auto leftovers = mover::Leftovers(ctx);
  switch (GetParam()) {
    case Stage::Copying:
    case Stage::Verified:
      // Untouched source; the copy is a leftover the scan offers to delete.
      ASSERT_TRUE(info && info->dir && !info->link);
      EXPECT_TRUE(Reachable(s));
      ASSERT_EQ(leftovers.size(), 1u);
      EXPECT_EQ(leftovers[0].path, dest);
      EXPECT_EQ(leftovers[0].size, GetParam() == Stage::Verified ? 3007u : 3000u);
      EXPECT_FALSE(Exists(NativeFiles(), aside));
      ASSERT_EQ(installs.size(), 1u);
      EXPECT_TRUE(installs[0].movable);
      // The next move reuses the copy and completes it.
      {
        auto again = mover::Move(ctx, s, "D:", nullptr);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(again->dest, dest);
      }
      break;
    case Stage::Aside:
      // The one state where the install path is empty: the aside folder holds
      // the program whole, and the complete copy shows as a leftover.
      EXPECT_FALSE(info);
      EXPECT_TRUE(Reachable(aside));
      EXPECT_TRUE(Reachable(dest));
      EXPECT_TRUE(installs.empty());
      ASSERT_EQ(leftovers.size(), 1u);
      EXPECT_EQ(leftovers[0].path, dest);
      // What a user does: rename the aside folder back; the program is as before.
      ASSERT_TRUE(NativeFiles().Rename(aside, s));
      EXPECT_TRUE(Reachable(s));
      ASSERT_EQ(mover::Enumerate(ctx).size(), 1u);
      break;
    case Stage::Junction:
    case Stage::DeletingAside:
      // The move stands; only the old copy (or what is left of it) remains.
      ASSERT_TRUE(info && info->link);
      EXPECT_TRUE(Reachable(s));
      ASSERT_EQ(installs.size(), 1u);
      EXPECT_EQ(installs[0].moved_to, dest);
      EXPECT_TRUE(leftovers.empty());
      EXPECT_TRUE(Exists(NativeFiles(), aside));
      if (GetParam() == Stage::Junction) {
        EXPECT_TRUE(Reachable(aside));
      }
      break;
  }
}

std::string StageName(const ::testing::TestParamInfo<Stage>& i) {
  static const char* const kNames[] = {"Copying", "Verified", "Aside", "Junction", "DeletingAside"};
  return kNames[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(EachStage, KilledMove,
                         ::testing::Values(Stage::Copying, Stage::Verified, Stage::Aside, Stage::Junction,
                                           Stage::DeletingAside),
                         StageName);

}  // namespace
}  // namespace vk
#endif
