// The journal of moves under way, the lock between processes, and what the
// scans and the destination choice make of both.
#include <latch>
#include <set>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/text.h"
#include "mover/fixture.h"
#include "mover/mover_internal.h"

namespace vk {
namespace {

using test::MoverTest;

// Every file left below a folder, by relative path.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> out;
  (void)NativeFiles().Walk(root, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error*) {
    if (e.dir) return WalkStep::Continue;
    std::string full = dir;
    JoinName(full, e.name);
    out.insert(path::FromSlash(full.substr(root.size() + 1)));
    return WalkStep::Continue;
  });
  return out;
}

// An absolute path of this system from a slash-separated one.
std::string Abs(std::string_view rel) {
#ifdef _WIN32
  return "C:\\" + path::FromSlash(rel);
#else
  std::string out = "/";
  out += rel;
  return out;
#endif
}

TEST(MoverJournal, RecordsRoundTripAndStrangersAreNotRecords) {
  // A Linux file name need not be UTF-8; the record keeps its bytes.
  mover::JournalEntry e;
  e.id = "00112233445566778899aabbccddeeff";
  e.operation = mover::kMoveOperation;
  e.install = Abs("Games/G\xff");
  e.dest = Abs("Moved Programs/G\xff");
  e.aside = Abs("Games/G\xff.corvane-old");
  e.step = mover::kStepCleaning;
  e.keep = mover::kKeepDest;
  e.reason = "why";
  auto back = mover::ParseJournal(mover::JournalText(e));
  ASSERT_TRUE(back);
  EXPECT_EQ(mover::JournalText(*back), mover::JournalText(e));
  EXPECT_EQ(back->keep, e.keep);
  EXPECT_EQ(back->aside, e.aside);

  for (const char* text : {"", "not json", "[]", R"({"install":7})"}) EXPECT_FALSE(mover::ParseJournal(text)) << text;
}

TEST_F(MoverTest, TwoInstallsOfOneFolderNameGetTheirOwnFolders) {
  std::string first = Game("Games/Game");
  std::string second = OnC("Other/Game");
  Write(path::Join({second, "game.exe"}), "MZ-other");
  Register("Other Game", second);
  auto a = mover::Move(ctx, first, "D:", nullptr);
  ASSERT_TRUE(a) << a.error().message;
  auto b = mover::Move(ctx, second, "D:", nullptr);
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(a->dest, OnD("Moved Programs/Game"));
  EXPECT_EQ(b->dest, OnD("Moved Programs/Game (2)"));
  EXPECT_EQ(Read(path::Join({first, "game.exe"})), "MZ-game");
  EXPECT_EQ(Read(path::Join({second, "game.exe"})), "MZ-other");
  // Moving one back leaves the other's files where they are.
  ASSERT_TRUE(mover::MoveBack(ctx, second, nullptr));
  EXPECT_EQ(Read(path::Join({first, "game.exe"})), "MZ-game");
  EXPECT_EQ(Read(path::Join({second, "game.exe"})), "MZ-other");
}

TEST_F(MoverTest, ALockedEntryInALeftoverKeepsOnlyItself) {
  std::string leftover = OnD("Moved Programs/Old");
  for (const char* rel : {"a.txt", "sub/b.txt", "sub/locked.bin", "sub/deeper/c.txt", "z.txt"})
    Write(path::Join({leftover, path::FromSlash(rel)}), "x");
  files.fail_remove = {"locked.bin"};
  auto r = mover::DeleteLeftover(ctx, leftover);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("couldn't delete everything: remove ")) << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with("being used by another process.")) << r.error().message;
  EXPECT_EQ(FilesBelow(leftover), (std::set<std::string>{path::FromSlash("sub/locked.bin")}));
  // The rest of it is listed again, with what is left.
  auto again = mover::Leftovers(ctx);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].size, 1u);
}

// A move back whose junction cannot be put back: the folder on the other drive
// is the only copy, so it is never offered, and the program says why.
TEST_F(MoverTest, AnUnfinishedRecoveryHidesItsFoldersAndSaysWhy) {
  std::string install = Game();
  ASSERT_TRUE(mover::Move(ctx, install, "D:", nullptr));
  const std::string far = OnD("Moved Programs/Game");
  // What a crash right after the junction went leaves.
  Record(mover::kMoveBackOperation, install, far, {}, mover::kStepCopying);
  ASSERT_TRUE(NativeFiles().Remove(install));
  volumes.make_link_error = Error{"link: Access is denied.", kErrAccessDenied};

  EXPECT_TRUE(mover::Leftovers(ctx).empty());
  auto journal = mover::ReadJournal(ctx);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].reason, "Veskari couldn't finish moving this program back. Its files are in " + far +
                                   ". Start Veskari again to retry.");
  auto refused = mover::DeleteLeftover(ctx, far);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "a move of that folder isn't finished yet; it can't be deleted");
  EXPECT_EQ(Read(path::Join({far, "game.exe"})), "MZ-game");
  // Listed though its path is gone and it is small, with the reason.
  auto installs = mover::Scan(ctx);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].path, install);
  EXPECT_FALSE(installs[0].movable);
  EXPECT_EQ(installs[0].reason, journal[0].reason);
  // Nothing else starts on it meanwhile.
  auto again = mover::MoveBack(ctx, install, nullptr);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a move is still being finished; try again when it ends");

  // Once the junction can be made, the next start finishes it.
  volumes.make_link_error.reset();
  installs = mover::Scan(ctx);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].moved_to, far);
  EXPECT_TRUE(installs[0].movable);
  EXPECT_TRUE(mover::ReadJournal(ctx).empty());
  EXPECT_EQ(Read(path::Join({install, "game.exe"})), "MZ-game");
}

TEST_F(MoverTest, NoSettingsFolderNoMove) {
  std::string install = Game();
  ctx.settings_dir.clear();
  auto r = mover::Move(ctx, install, "D:", nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the settings folder is not known (AppData is not set), so nothing was moved");
  EXPECT_TRUE(tools.Copies().empty());
  auto info = NativeFiles().Lstat(install);
  EXPECT_TRUE(info && info->dir && !info->link);
}

// The install path comes back at once; deleting the copy goes on behind,
// holding the lock, and the mover answers busy until it ends.
TEST_F(MoverTest, RecoveryRenamesAtOnceAndDeletesInTheBackground) {
  std::string install = Game();
  const std::string copy = OnD("Moved Programs/Game");
  Write(path::Join({copy, "game.exe"}), "MZ-game");
  auto e = Record(mover::kMoveOperation, install, copy, install + ".corvane-old", mover::kStepSwapping);
  ASSERT_TRUE(NativeFiles().Rename(install, e.aside));

  std::latch deleting(1), release(1);
  files.before_remove_all = [&](const std::string& p) {
    if (p != copy) return;
    deleting.count_down();
    release.wait();
  };
  {
    mover::Recovery recovery;
    ctx.recovery = &recovery;
    mover::Recover(ctx);
    deleting.wait();
    auto info = NativeFiles().Lstat(install);
    EXPECT_TRUE(info && info->dir && !info->link);
    EXPECT_FALSE(Exists(NativeFiles(), e.aside));
    auto busy = mover::Move(ctx, install, "D:", nullptr);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message, "another move is already in progress");
    EXPECT_TRUE(mover::Busy(ctx));
    release.count_down();
  }  // the background work has ended here
  files.before_remove_all = nullptr;
  ctx.recovery = nullptr;
  EXPECT_FALSE(Exists(NativeFiles(), copy));
  EXPECT_TRUE(mover::ReadJournal(ctx).empty());
  EXPECT_FALSE(mover::Busy(ctx));
  auto moved = mover::Move(ctx, install, "D:", nullptr);
  EXPECT_TRUE(moved) << moved.error().message;
}

#ifndef _WIN32
// Another process holding the lock is a move alive: nothing of its is touched.
TEST_F(MoverTest, AMoveInAnotherProcessIsLeftAlone) {
  std::string install = Game();
  const std::string copy = OnD("Moved Programs/Game");
  Write(path::Join({copy, "game.exe"}), "MZ-game");
  Record(mover::kMoveOperation, install, copy, {}, mover::kStepCopying);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = mover::TryMoveLock(ctx);
    char c = lock && lock->Held() ? 'h' : 'n';
    (void)!::write(fds[1], &c, 1);
    for (;;) ::pause();
  }
  char got = 0;
  ASSERT_EQ(::read(fds[0], &got, 1), 1);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(got, 'h');

  auto moved = mover::Move(ctx, install, "D:", nullptr);
  auto back = mover::MoveBack(ctx, install, nullptr);
  auto deleted = mover::DeleteLeftover(ctx, copy);
  auto leftovers = mover::Leftovers(ctx);
  bool busy = mover::Busy(ctx);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message, "another move is already in progress");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message, "another move is already in progress");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message, "another move is already in progress");
  EXPECT_TRUE(leftovers.empty()) << "the copy of a live move was offered";
  EXPECT_TRUE(busy);
  EXPECT_EQ(Read(path::Join({copy, "game.exe"})), "MZ-game");
  EXPECT_EQ(mover::ReadJournal(ctx).size(), 1u);

  // That process is gone: the next look finishes what it left.
  EXPECT_TRUE(mover::Leftovers(ctx).empty());
  EXPECT_FALSE(Exists(NativeFiles(), copy));
  EXPECT_TRUE(mover::ReadJournal(ctx).empty());
}
#endif

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// A record recovery cannot finish is tried once per start, and moves of
// other programs go ahead meanwhile.
TEST_F(MoverTest, AStuckRecordIsTriedOncePerStartAndBlocksNoOtherMove) {
  std::string install = Game();
  ASSERT_TRUE(mover::Move(ctx, install, "D:", nullptr));
  const std::string far = OnD("Moved Programs/Game");
  Record(mover::kMoveBackOperation, install, far, {}, mover::kStepCopying);
  ASSERT_TRUE(NativeFiles().Remove(install));
  volumes.make_link_error = Error{"link: Access is denied.", kErrAccessDenied};
  mover::Recovery recovery;
  ctx.recovery = &recovery;

  (void)mover::Scan(ctx);
  recovery.Wait();
  const auto tries = volumes.made.size();
  EXPECT_EQ(tries, 2u) << "the move's own junction, then one try to put it back";
  volumes.make_link_error.reset();  // a retry now would succeed
  (void)mover::Scan(ctx);
  (void)mover::Leftovers(ctx);
  std::string other = OnC("Tools/Other");
  Write(path::Join({other, "other.exe"}), "MZ-other");
  Register("Other", other);
  auto moved = mover::Move(ctx, other, "D:", nullptr);
  ASSERT_TRUE(moved) << moved.error().message;
  recovery.Wait();
  EXPECT_EQ(volumes.made.size(), tries + 1) << "retried within the same start";
  EXPECT_EQ(mover::ReadJournal(ctx).size(), 1u);

  // The next start tries again.
  ctx.recovery = nullptr;
  (void)mover::Scan(ctx);
  EXPECT_TRUE(mover::ReadJournal(ctx).empty());
  EXPECT_EQ(Read(path::Join({install, "game.exe"})), "MZ-game");
}

// Only a copy the mover made for this very install comes back; a move made
// before markers existed gets its marker at the first look.
TEST_F(MoverTest, MoveBackWantsTheMarkerOfItsInstall) {
  std::string install = Game();
  ASSERT_TRUE(mover::Move(ctx, install, "D:", nullptr));
  const std::string far = OnD("Moved Programs/Game");
  const auto marker = mover::ReadMarker(ctx, far);
  ASSERT_TRUE(marker);

  // A junction to anywhere else is not a moved program.
  std::string docs = OnD("Users/Me/Documents");
  Write(path::Join({docs, "letter.txt"}), "Dear ...");
  std::string linked = OnC("Apps/Docs");
  ASSERT_TRUE(NativeFiles().MakeDirs(OnC("Apps")));
  ASSERT_TRUE(test::MakeDirLink(docs, linked));
  Register("Docs", linked);
  auto refused = mover::MoveBack(ctx, linked, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "that install wasn't moved by Veskari, so it can't be moved back");
  EXPECT_EQ(Read(path::Join({docs, "letter.txt"})), "Dear ...");

  // A marker naming another install is no marker of this one.
  ASSERT_TRUE(mover::WriteMarker(ctx, far, mover::Marker{marker->id, OnC("Other"), "move"}));
  refused = mover::MoveBack(ctx, install, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "that install wasn't moved by Veskari, so it can't be moved back");

  // No marker at all: a move from before, adopted.
  ASSERT_TRUE(NativeFiles().Remove(mover::MarkerPath(far)));
  EXPECT_EQ(mover::Scan(ctx).size(), 2u);
  auto adopted = mover::ReadMarker(ctx, far);
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->install, install);
  EXPECT_FALSE(mover::ReadMarker(ctx, OnD("Users/Me")));  // a folder outside Moved Programs gets none
  auto back = mover::MoveBack(ctx, install, nullptr);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(Read(path::Join({install, "game.exe"})), "MZ-game");
  EXPECT_FALSE(Exists(NativeFiles(), OnD("Moved Programs")));
}

}  // namespace
}  // namespace vk
