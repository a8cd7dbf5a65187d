#include <algorithm>

#include "mover/fixture.h"

namespace vk {
namespace {

using test::MoverTest;

const char* k_drive_root = "Drive root. Moving it would move everything on the drive";
const char* k_security = "Security, VPN or driver software. Moving it can break protection or hardware";

TEST_F(MoverTest, BlockRulesInOrder) {
  env.vars["SystemRoot"] = OnC("OS/Windows");
  env.vars["ProgramFiles"] = OnC("Program Files");
  env.vars["USERPROFILE"] = OnC("Users/ann");
  struct Case {
    std::string path;
    std::string publisher;
    bool system;
    std::string reason;
  };
  const Case cases[] = {
      {OnC("Games/Foo"), "Microsoft", true, "System component"},
      {c, "", false, k_drive_root},
      {OnC("Games"), "", false, k_drive_root},
      {OnC("Games/Foo"), "", false, ""},
      {OnC("Windows"), "", false, k_drive_root},
      {OnC("OS/Windows"), "", false, "Part of Windows"},
      {OnC("OS/WINDOWS/System32/Foo"), "", false, "Part of Windows"},
      {OnC("OS/Windows Tools/Foo"), "", false, ""},
      {OnC("Program Files/WindowsApps/Foo_1.0_x64"), "", false, "Store app, managed by Windows"},
      {OnC("Program Files/Common Files/Foo"), "", false, "Shared component used by other programs"},
      {OnC("ProgramData/Package Cache/{1234}"), "", false, "Shared component used by other programs"},
      {OnC("Games/Foo"), "MICROSOFT Corporation", false, "Managed by Microsoft; moving can break updates"},
      {OnC("Program Files/WindowsApps/Foo"), "Microsoft", false, "Store app, managed by Windows"},
      {OnC("Users/ann"), "", false, "Folder shared by many programs"},
      {OnC("Users/ann/Foo"), "", false, ""},
      {OnC("Tools/Veskari"), "", false, "This is the running Veskari"},
      {OnC("Tools/Vesk"), "", false, ""},
      {OnD("Apps/Foo"), "", false, ""},
  };
  for (const auto& k : cases)
    EXPECT_EQ(mover::BlockReason(ctx, k.path, k.publisher, k.system), k.reason) << k.path << " " << k.publisher;
}

TEST_F(MoverTest, IntegratedSoftwareByNameAndPublisher) {
  struct Case {
    std::string name, publisher;
    bool integrated;
  };
  const Case cases[] = {
      {"OpenVPN Connect", "OpenVPN Inc.", true},
      {"ProtonVPN", "", true},
      {"AVG TuneUp", "", true},
      {"Savgame Editor", "Foo", false},
      {"ESET Endpoint", "", true},
      {"Foo Suite", "ESET, spol. s r.o.", false},
      {"Game", "NVIDIA Corporation", true},
      {"Oracle VM VirtualBox 7.0", "Oracle", true},
      {"Intel(R) Graphics Command Center", "", true},
      {"Game", "Game Studio", false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(mover::IntegratedReason(k.name, k.publisher), k.integrated ? k_security : "") << k.name;
}

TEST_F(MoverTest, EnumerateKeepsTheFirstRegistrationOfAFolder) {
  std::string game = OnC("Games/Game");
  Write(path::Join({game, "game.exe"}), "x");
  Write(OnC("Games/notes.txt"), "a file, not a folder");
  Register("Game", "  \"" + game + "\"  ", "Studio");
  Register("Game (user copy)", game, "", 0, reg::Root::CurrentUser);
  Register("Missing", OnC("Games/Gone"));
  Register("Relative", "Games\\Game");
  Register("File", OnC("Games/notes.txt"));
  Register("", OnC("Games"));
  Register("Security", OnC("Games/Game/../Game"), "", 1);  // taken already (cleaned)

  auto installs = mover::Enumerate(ctx);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].name, "Game");
  EXPECT_EQ(installs[0].path, game);
  EXPECT_EQ(installs[0].publisher, "Studio");
  EXPECT_EQ(installs[0].drive, "C:");
  EXPECT_TRUE(installs[0].movable);
  EXPECT_EQ(installs[0].reason, "");
  EXPECT_EQ(mover::ToJson(installs[0]).dump(), Json({{"name", "Game"},
                                                     {"publisher", "Studio"},
                                                     {"path", game},
                                                     {"drive", "C:"},
                                                     {"size", 0},
                                                     {"movable", true},
                                                     {"reason", ""},
                                                     {"movedTo", ""},
                                                     {"broken", false}})
                                                   .dump());
}

TEST_F(MoverTest, SameFolderInOtherCaseIsOneInstall) {
  std::string game = OnC("Games/Game");
  Write(path::Join({game, "game.exe"}), "x");
  Register("Game", game);
  Register("Game again", game + path::kSeparator);  // cleaned to the same path
  // Where folders ignore case (Windows), this one is the same folder too.
  Register("Game for me", OnC("GAMES/GAME"), "", 0, reg::Root::CurrentUser);
  auto installs = mover::Enumerate(ctx);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].name, "Game");
}

TEST_F(MoverTest, ScanMeasuresFiltersAndSorts) {
  env.vars["SystemRoot"] = OnC("OS/Windows");
  std::string exact = OnC("Games/Exact"), under = OnC("Games/Under"), big = OnC("Games/Big");
  test::SparseFile(path::Join({exact, "a.bin"}), mover::kMinSize - 100);
  test::SparseFile(path::Join({exact, "sub", "b.bin"}), 100);
  test::SparseFile(path::Join({under, "a.bin"}), mover::kMinSize - 1);
  test::SparseFile(path::Join({big, "a.bin"}), 3 * mover::kMinSize);
  test::SparseFile(OnC("OS/Windows/Tool/a.bin"), 4 * mover::kMinSize);
  test::SparseFile(OnC("Games/Vpn/a.bin"), 4 * mover::kMinSize);
  Register("Exact", exact);
  Register("Under", under);
  Register("Big", big);
  Register("Windows Tool", OnC("OS/Windows/Tool"));
  Register("Some VPN", OnC("Games/Vpn"));

  auto installs = mover::Scan(ctx);
  ASSERT_EQ(installs.size(), 2u);
  EXPECT_EQ(installs[0].name, "Big");
  EXPECT_EQ(installs[0].size, 3 * mover::kMinSize);
  EXPECT_EQ(installs[1].name, "Exact");
  EXPECT_EQ(installs[1].size, mover::kMinSize);
}

TEST_F(MoverTest, ScanMeasuresAtTheTargetAndSkipsLinksInside) {
  std::string moved = OnD("Moved Programs/Game");
  test::SparseFile(path::Join({moved, "game.bin"}), 1000);
  std::string elsewhere = OnD("Elsewhere");
  test::SparseFile(path::Join({elsewhere, "huge.bin"}), 10 * mover::kMinSize);
  std::string game = OnC("Games/Game"), linked = OnC("Games/Linked"), gone = OnC("Games/Gone");
  if (!test::MakeDirLink(moved, game)) GTEST_SKIP() << "no directory links here";
  ASSERT_TRUE(test::MakeDirLink(OnD("Nowhere"), gone));
  test::SparseFile(path::Join({linked, "own.bin"}), mover::kMinSize);
  ASSERT_TRUE(test::MakeDirLink(elsewhere, path::Join({linked, "link"})));
  Register("Game", game);
  Register("Linked", linked);
  Register("Gone", gone);

  auto installs = mover::Scan(ctx);
  ASSERT_EQ(installs.size(), 3u);
  EXPECT_EQ(installs[0].name, "Linked");
  EXPECT_EQ(installs[0].size, mover::kMinSize);
  EXPECT_EQ(installs[1].name, "Game");
  EXPECT_EQ(installs[1].size, 1000u);
  EXPECT_EQ(installs[1].moved_to, moved);
  EXPECT_TRUE(installs[1].movable);
  EXPECT_FALSE(installs[1].broken);
  EXPECT_EQ(installs[2].name, "Gone");
  EXPECT_TRUE(installs[2].broken);
  EXPECT_EQ(installs[2].size, 0u);
  EXPECT_EQ(installs[2].moved_to, OnD("Nowhere"));
}

TEST_F(MoverTest, LinkTargetDropsTheNtPrefixAndCleans) {
  volumes.links[OnC("a")] = "\\??\\" + OnD("Moved Programs/A") + path::kSeparator;
  volumes.links[OnC("b")] = OnD("Moved Programs/B");
  volumes.links[OnC("Games/c")] = std::string("..") + path::kSeparator + "C";
  volumes.links[OnC("e")] = "";
  EXPECT_EQ(mover::LinkTarget(ctx, OnC("a")), OnD("Moved Programs/A"));
  EXPECT_EQ(mover::LinkTarget(ctx, OnC("b")), OnD("Moved Programs/B"));
  EXPECT_EQ(mover::LinkTarget(ctx, OnC("Games/c")), OnC("C"));
  EXPECT_EQ(mover::LinkTarget(ctx, OnC("e")), "");
  EXPECT_EQ(mover::LinkTarget(ctx, OnC("not-a-link")), "");
}

TEST_F(MoverTest, RunningFromMatchesWholeFolderNames) {
  procs.Put(10, {"foo.exe", OnC("Apps/Foo/foo.exe")});
  procs.Put(11, {"helper.exe", OnC("APPS/FOO/bin/Helper.exe")});
  procs.Put(12, {"foo.exe", OnC("Apps/Foo/foo.exe")});
  procs.Put(13, {"bar.exe", OnC("Apps/Foobar/bar.exe")});
  procs.Put(14, {"hidden.exe", ""});
  EXPECT_EQ(mover::RunningFrom(ctx, OnC("Apps/Foo")), (std::vector<std::string>{"foo.exe", "Helper.exe"}));
  EXPECT_EQ(mover::RunningFrom(ctx, OnC("Apps/Foobar")), std::vector<std::string>{"bar.exe"});
  procs.enumerate_error = Error{"no process list"};
  EXPECT_TRUE(mover::RunningFrom(ctx, OnC("Apps/Foo")).empty());
}

TEST_F(MoverTest, DirStatsCountsFilesAndNoticesLinks) {
  Write(OnC("X/a"), "12345");
  Write(OnC("X/sub/b"), "1");
  Write(OnC("Y/c"), std::string(100, 'c'));
  auto plain = mover::DirStats(files, OnC("X"));
  EXPECT_EQ(plain.bytes, 6u);
  EXPECT_EQ(plain.files, 2);
  EXPECT_FALSE(plain.links);
  if (!test::MakeDirLink(OnC("Y"), OnC("X/sub/y"))) GTEST_SKIP() << "no directory links here";
  auto linked = mover::DirStatsLinks(files, OnC("X"));
  EXPECT_EQ(linked.bytes, 6u);
  EXPECT_EQ(linked.files, 2);
  EXPECT_TRUE(linked.links);
}

}  // namespace
}  // namespace vk
