#include "base/text.h"
#include "mover/fixture.h"

namespace vk {
namespace {

using test::MoverTest;

TEST_F(MoverTest, LeftoversAreCopiesNoJunctionPointsTo) {
  Write(OnD("Moved Programs/Used/a.bin"), std::string(10, 'u'));
  Write(OnD("Moved Programs/Small/a.bin"), std::string(5, 's'));
  Write(OnD("Moved Programs/Big/a.bin"), std::string(500, 'b'));
  Write(OnD("Moved Programs/stray.txt"), "a file is no leftover");
  Write(OnC("Moved Programs/OnC/a.bin"), std::string(50, 'c'));
  Write(OnD("Other/NotHeld/a.bin"), "x");
  // A junction whose stored target differs in letter case from the folder.
  std::string used = OnC("Games/Used");
  if (!test::MakeDirLink(OnD("Moved Programs/Used"), used)) GTEST_SKIP() << "no directory links here";
  std::string shouted = OnD("Moved Programs/Used");
  for (std::size_t i = shouted.size() - 4; i < shouted.size(); ++i) shouted[i] = static_cast<char>(toupper(shouted[i]));
  volumes.links[used] = shouted;
  Register("Used", used);
  sysinfo.drive_listing.drives.push_back({"Z:", "NTFS"});  // no such volume: nothing to look at

  auto found = mover::Leftovers(ctx);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].path, OnD("Moved Programs/Big"));
  EXPECT_EQ(found[0].drive, "D:");
  EXPECT_EQ(found[0].size, 500u);
  EXPECT_EQ(found[1].path, OnC("Moved Programs/OnC"));
  EXPECT_EQ(found[1].drive, "C:");
  EXPECT_EQ(found[2].path, OnD("Moved Programs/Small"));
  EXPECT_EQ(mover::ToJson(found[2]).dump(),
            Json({{"path", OnD("Moved Programs/Small")}, {"drive", "D:"}, {"size", 5}}).dump());
  EXPECT_EQ(mover::HoldFolders(ctx), (std::vector<std::string>{OnC("Moved Programs"), OnD("Moved Programs")}));
}

TEST_F(MoverTest, DeleteLeftoverRefusals) {
  Write(OnD("Moved Programs/Used/a.bin"), "u");
  Write(OnD("Moved Programs/Busy/tool.exe"), "b");
  Write(OnD("Moved Programs/file.txt"), "f");
  Write(OnD("Keep/Precious/a.doc"), "p");
  Write(OnD("Deep/Moved Programs/Precious/a.doc"), "p");
  std::string used = OnC("Games/Used");
  if (!test::MakeDirLink(OnD("Moved Programs/Used"), used)) GTEST_SKIP() << "no directory links here";
  Register("Used", used);
  procs.Put(40, {"tool.exe", OnD("Moved Programs/Busy/tool.exe")});
  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {OnD("Keep/Precious"), "that isn't a leftover copy"},
      {OnD("Deep/Moved Programs/Precious"), "that isn't a leftover copy"},
      {OnD("Moved Programs"), "that isn't a leftover copy"},
      {OnD("Moved Programs/Gone"), "that folder no longer exists"},
      {OnD("Moved Programs/file.txt"), "that folder no longer exists"},
      {OnD("Moved Programs/Used"), "an installed program still uses that folder"},
      {OnD("Moved Programs/Busy"), "close these first: tool.exe"},
  };
  for (const auto& k : cases) {
    auto r = mover::DeleteLeftover(ctx, k.path);
    ASSERT_FALSE(r) << k.path;
    EXPECT_EQ(r.error().message, k.message) << k.path;
  }
  EXPECT_EQ(Read(OnD("Keep/Precious/a.doc")), "p");
  EXPECT_EQ(Read(OnD("Deep/Moved Programs/Precious/a.doc")), "p");
  EXPECT_EQ(Read(OnD("Moved Programs/Used/a.bin")), "u");
  EXPECT_EQ(Read(OnD("Moved Programs/Busy/tool.exe")), "b");
}

TEST_F(MoverTest, DeletingTheLastLeftoverRemovesTheHoldFolder) {
  Write(OnD("Moved Programs/One/a.bin"), "1");
  Write(OnD("Moved Programs/Two/sub/b.bin"), "2");
  ASSERT_TRUE(mover::DeleteLeftover(ctx, OnD("Moved Programs/One")));
  EXPECT_FALSE(Exists(NativeFiles(), OnD("Moved Programs/One")));
  EXPECT_TRUE(Exists(NativeFiles(), OnD("Moved Programs")));

  files.fail_remove_all = {"Two"};
  auto r = mover::DeleteLeftover(ctx, OnD("Moved Programs/Two"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("couldn't delete everything: ")) << r.error().message;
  files.fail_remove_all.clear();

  ASSERT_TRUE(mover::DeleteLeftover(ctx, OnD("Moved Programs/Two") + path::kSeparator));
  EXPECT_FALSE(Exists(NativeFiles(), OnD("Moved Programs")));
  EXPECT_TRUE(Exists(NativeFiles(), d));
  EXPECT_TRUE(mover::Leftovers(ctx).empty());
}

TEST_F(MoverTest, ACopyLeftByAFailedUndoIsALeftover) {
  std::string s = Game();
  tools.copy_fails = fakes::CopyTools::Exit{8, "Access is denied."};
  files.fail_remove_all = {"Moved Programs"};
  ASSERT_TRUE(NativeFiles().MakeDirs(OnD("Moved Programs/Game")));
  Write(OnD("Moved Programs/Game/game.exe"), "MZ-game");
  EXPECT_FALSE(mover::Move(ctx, s, "D:", nullptr));
  files.fail_remove_all.clear();
  auto found = mover::Leftovers(ctx);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, OnD("Moved Programs/Game"));
  EXPECT_TRUE(mover::DeleteLeftover(ctx, found[0].path));
  EXPECT_EQ(Read(path::Join({s, "game.exe"})), "MZ-game");
}

}  // namespace
}  // namespace vk
