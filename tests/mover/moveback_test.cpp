#include "mover/fixture.h"

namespace vk {
namespace {

using test::MoverTest;

struct MoveBackTest : MoverTest {
  std::string s, dest;
  // Game moved to D: by a move of its own.
  bool Moved() {
    s = Game();
    auto r = mover::Move(ctx, s, "D:", nullptr);
    EXPECT_TRUE(r) << r.error().message;
    if (!r) return false;
    dest = r->dest;
    reports.clear();
    return true;
  }
  void JunctionStands() {
    auto info = NativeFiles().Lstat(s);
    EXPECT_TRUE(info && info->link);
    EXPECT_EQ(Read(path::Join({s, "data", "level1.pak"})), std::string(3000, 'L'));
    EXPECT_EQ(Read(path::Join({dest, "game.exe"})), "MZ-game");
  }
};

TEST_F(MoveBackTest, CopiesBackAndRemovesTheEmptiedHoldFolder) {
  if (!test::MakeDirLink(OnC("x"), OnC("probe"))) GTEST_SKIP() << "no directory links here";
  ASSERT_TRUE(Moved());
  auto r = mover::MoveBack(ctx, s, Recorder());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->dest, s);
  EXPECT_EQ(r->bytes, 3007u);
  EXPECT_EQ(r->warning, "");
  auto info = NativeFiles().Lstat(s);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->dir);
  EXPECT_FALSE(info->link);
  EXPECT_EQ(Read(path::Join({s, "data", "level1.pak"})), std::string(3000, 'L'));
  EXPECT_FALSE(Exists(NativeFiles(), dest));
  EXPECT_FALSE(Exists(NativeFiles(), OnD("Moved Programs")));
  EXPECT_EQ(Stages(), (std::vector<std::string>{"checking", "verifying", "cleaning", "done"}));
  EXPECT_EQ(reports.front().name, "Game");
  auto copies = tools.Copies();
  ASSERT_FALSE(copies.empty());
  EXPECT_EQ(copies.back().args[0], dest);
  EXPECT_EQ(copies.back().args[1], s);
}

TEST_F(MoveBackTest, HoldFolderWithOtherProgramsStays) {
  if (!test::MakeDirLink(OnC("x"), OnC("probe"))) GTEST_SKIP() << "no directory links here";
  ASSERT_TRUE(Moved());
  Write(OnD("Moved Programs/Other/other.exe"), "x");
  files.fail_remove_all = {"Moved Programs"};
  auto r = mover::MoveBack(ctx, s, nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->warning, "Moved back, but couldn't delete " + dest + ". Remove it yourself to free the space.");
  files.fail_remove_all.clear();
  EXPECT_TRUE(Exists(NativeFiles(), OnD("Moved Programs/Other/other.exe")));
  EXPECT_EQ(Read(path::Join({s, "game.exe"})), "MZ-game");
}

TEST_F(MoveBackTest, RefusalsChangeNothing) {
  if (!test::MakeDirLink(OnC("x"), OnC("probe"))) GTEST_SKIP() << "no directory links here";
  ASSERT_TRUE(Moved());
  Write(OnC("Plain/x.exe"), "x");
  auto plain = mover::MoveBack(ctx, OnC("Plain"), Recorder());
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message, "that install isn't currently moved");
  EXPECT_EQ(Stages(), std::vector<std::string>{"checking"});
  EXPECT_EQ(mover::MoveBack(ctx, OnC("Missing"), nullptr).error().message, "that install isn't currently moved");

  volumes.read_link_error = Error{"unreadable"};
  EXPECT_EQ(mover::MoveBack(ctx, s, nullptr).error().message, "couldn't read where the install was moved to");
  volumes.read_link_error.reset();

  procs.Put(30, {"game.exe", path::Join({dest, "game.exe"})});
  EXPECT_EQ(mover::MoveBack(ctx, s, nullptr).error().message, "close these first: game.exe");
  procs.Remove(30);

  volumes.volumes["C:"].free = 3007 + 3007 / 50 + 100 * 1024 * 1024 - 1;
  EXPECT_EQ(mover::MoveBack(ctx, s, nullptr).error().message, "not enough free space on C: (needs 2.9 KB)");
  volumes.volumes["C:"].free = std::uint64_t{1} << 40;

  files.fail_remove_all.clear();
  EXPECT_TRUE(tools.Copies().size() == 1u);  // only the move's own copy
  JunctionStands();
}

TEST_F(MoveBackTest, MissingDriveIsNamed) {
  std::string e = dir.At("E");
  volumes.volumes["E:"] = {e};
  std::string link = OnC("Games/Away");
  if (!test::MakeDirLink(path::Join({e, "Moved Programs", "Away"}), link)) GTEST_SKIP() << "no directory links here";
  Register("Away", link);
  auto r = mover::MoveBack(ctx, link, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the drive holding this program (E:) isn't available. Reconnect it, then try again");
  auto info = NativeFiles().Lstat(link);
  EXPECT_TRUE(info && info->link);
  EXPECT_TRUE(tools.Copies().empty());
}

TEST_F(MoveBackTest, FailedCopyPutsTheJunctionBack) {
  if (!test::MakeDirLink(OnC("x"), OnC("probe"))) GTEST_SKIP() << "no directory links here";
  ASSERT_TRUE(Moved());
  tools.copy_fails = fakes::CopyTools::Exit{
      9, "ERROR 112 (0x00000070) Copying File data\\level1.pak\nThere is not enough space on the disk.\n"};
  auto r = mover::MoveBack(ctx, s, Recorder());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "copy failed: There is not enough space on the disk.");
  JunctionStands();
  tools.copy_fails.reset();

  // A file added where the program now lives, during the copy back.
  tools.after_file = [&](const std::string&) {
    if (!Exists(NativeFiles(), path::Join({dest, "late.sav"}))) Write(path::Join({dest, "late.sav"}), "late");
  };
  auto changed = mover::MoveBack(ctx, s, nullptr);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message, "copy didn't match (2 of 2 files); the install is still on the other drive");
  JunctionStands();
  EXPECT_EQ(Read(path::Join({s, "late.sav"})), "late");
}

}  // namespace
}  // namespace vk
