#include <future>
#include <latch>

#include "base/text.h"
#include "mover/fixture.h"
#include "mover/mover_internal.h"

namespace vk {
namespace {

using test::MoverTest;

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST_F(MoverTest, MoveSwapsTheFolderForAJunction) {
  std::string s = Game();
  auto r = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_TRUE(r) << r.error().message;
  std::string dest = OnD("Moved Programs/Game");
  EXPECT_EQ(r->dest, dest);
  EXPECT_EQ(r->bytes, 3007u);
  EXPECT_EQ(r->warning, "");
  EXPECT_EQ(mover::ToJson(*r).dump(), Json({{"dest", dest}, {"bytes", 3007}}).dump());

  auto info = NativeFiles().Lstat(s);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->link);
  EXPECT_EQ(Read(path::Join({s, "data", "level1.pak"})), std::string(3000, 'L'));  // through the junction
  EXPECT_EQ(Read(path::Join({dest, "game.exe"})), "MZ-game");
  EXPECT_FALSE(Exists(NativeFiles(), s + ".corvane-old"));
  EXPECT_EQ(Stages(), (std::vector<std::string>{"checking", "verifying", "switching", "cleaning", "done"}));
  EXPECT_EQ(reports.front().name, "Game");
  EXPECT_EQ(reports.front().percent, 0);
  EXPECT_EQ(reports.back().percent, 100);

  // robocopy gets exactly its arguments, and dies with this process; the
  // junction is made by the system, pointing at the copy.
  auto copies = tools.Copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args, (std::vector<std::string>{s, dest, "/E", "/COPY:DATSO", "/DCOPY:DAT", "/XJ", "/R:1", "/W:1",
                                                      "/MT:8", "/NFL", "/NDL", "/NJH", "/NJS", "/NP"}));
  EXPECT_FALSE(copies[0].raw_args);
  EXPECT_TRUE(copies[0].ends_with_caller);
  ASSERT_EQ(volumes.made.size(), 1u);
  EXPECT_EQ(volumes.made[0], std::make_pair(s, dest));
  EXPECT_EQ(commands.Runs().size(), 1u);         // robocopy alone: no shell
  EXPECT_TRUE(mover::ReadJournal(ctx).empty());  // the journal ends with the move

  // The scan now reports it as moved, measured where it went.
  auto installs = mover::Scan(ctx);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].moved_to, dest);
  EXPECT_EQ(installs[0].size, 3007u);
  EXPECT_TRUE(mover::Leftovers(ctx).empty());
}

// Names that a shell would expand or split reach the system as they are.
TEST_F(MoverTest, FolderNamesSpecialToAShellStayWhole) {
  for (std::string name : {"Tom & Jerry (^2)", "100%PATH%!x"}) {
    SCOPED_TRACE(name);
    std::string s = OnC("Games/" + name);
    Write(path::Join({s, "tj.exe"}), "tj");
    Register(name, s);
    auto moved = mover::Move(ctx, s, "D:", nullptr);
    ASSERT_TRUE(moved) << moved.error().message;
    std::string dest = OnD("Moved Programs/" + name);
    EXPECT_EQ(moved->dest, dest);
    EXPECT_EQ(mover::LinkTarget(ctx, s), dest);
    EXPECT_EQ(Read(path::Join({s, "tj.exe"})), "tj");
    auto back = mover::MoveBack(ctx, s, nullptr);
    ASSERT_TRUE(back) << back.error().message;
    auto info = NativeFiles().Lstat(s);
    ASSERT_TRUE(info && info->dir && !info->link);
    EXPECT_EQ(Read(path::Join({s, "tj.exe"})), "tj");
    EXPECT_FALSE(Exists(NativeFiles(), dest));
  }
}

TEST_F(MoverTest, CopyReportsPercentagesWhileItRuns) {
  std::string s = Game();
  Write(OnC("Games/Game/data/level2.pak"), std::string(3000, 'M'));
  tools.after_file = [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
  auto r = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Stages(), (std::vector<std::string>{"checking", "copying", "verifying", "switching", "cleaning", "done"}));
  double last = 0;
  for (const auto& p : reports) {
    if (p.stage != "copying") continue;
    EXPECT_GE(p.percent, last);
    EXPECT_LE(p.percent, 99);
    last = p.percent;
  }
  EXPECT_GT(last, 0);
}

TEST_F(MoverTest, EmptyInstallNeedsTheSpareSpaceAndReportsNoPercentages) {
  std::string s = OnC("Games/Empty");
  ASSERT_TRUE(NativeFiles().MakeDirs(path::Join({s, "saves"})));
  Register("Empty", s);
  tools.after_file = [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  volumes.volumes["D:"].free = 100 * kMiB - 1;
  auto refused = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "not enough free space on D: (needs 0 B)");
  volumes.volumes["D:"].free = 100 * kMiB;
  reports.clear();
  auto r = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->bytes, 0u);
  for (const auto& p : reports) EXPECT_NE(p.stage, "copying");
  EXPECT_TRUE(Exists(NativeFiles(), OnD("Moved Programs/Game/saves")) ||
              Exists(NativeFiles(), OnD("Moved Programs/Empty/saves")));
}

// Each refusal before the copy leaves the source alone and makes nothing on D:.
TEST_F(MoverTest, RefusalsBeforeAnythingChanges) {
  std::string s = Game();
  Register("Shared", OnC("Program Files/Common Files/Shared"));
  Write(OnC("Program Files/Common Files/Shared/x.dll"), "x");
  Write(OnC("Unlisted/x.exe"), "x");
  volumes.volumes["E:"] = {dir.At("E-missing")};
  volumes.volumes["F:"] = {dir.At("F"), DriveType::Removable};
  volumes.volumes["G:"] = {dir.At("G"), DriveType::Remote};
  volumes.volumes["H:"] = {dir.At("H"), DriveType::Fixed, std::string("FAT32")};
  volumes.volumes["I:"] = {dir.At("I"), DriveType::Fixed, std::string("exFAT")};
  volumes.volumes["J:"] = {dir.At("J"), DriveType::CdRom};
  volumes.volumes["K:"] = {dir.At("K"), DriveType::Fixed, Fail("The device is not ready.", 21)};
  volumes.volumes["L:"] = {dir.At("L"), DriveType::Fixed, std::string("ReFS")};
  for (const char* v : {"F", "G", "H", "I", "J", "K", "L"}) ASSERT_TRUE(NativeFiles().MakeDirs(dir.At(v)));
  auto root = [&](const char* v) { return volumes.volumes[v].root; };

  struct Case {
    std::string path, dest, message;
  };
  const Case cases[] = {
      {OnC("Games/Nope"), "D:", "that folder isn't a regular install folder (already moved, or missing)"},
      {OnC("Games/Game/game.exe"), "D:", "that folder isn't a regular install folder (already moved, or missing)"},
      {OnC("Unlisted"), "D:", "that folder isn't a program Windows lists as installed"},
      {OnC("Program Files/Common Files/Shared"),
       "D:", "this install can't be moved: Shared component used by other programs"},
      {s, "C:", "choose a different drive"},
      {s, "c:", "choose a different drive"},
      {s, "", "choose a different drive"},
      {s, "nowhere", "choose a different drive"},
      {s, "E:", "drive E: isn't available"},
      {s, "F:", root("F:") + " is a removable drive. The program would stop working whenever it is unplugged"},
      {s, "J:", root("J:") + " is a removable drive. The program would stop working whenever it is unplugged"},
      {s, "G:", root("G:") + " is a network drive. The program would stop working whenever the network is unavailable"},
      {s,
       "H:", root("H:") + " is formatted as FAT32, which can't keep the program's file permissions. Use an NTFS drive"},
      {s,
       "I:", root("I:") + " is formatted as exFAT, which can't keep the program's file permissions. Use an NTFS drive"},
      {s, "K:", "couldn't read drive " + root("K:") + ": The device is not ready."},
  };
  for (const auto& k : cases) {
    reports.clear();
    auto r = mover::Move(ctx, k.path, k.dest, Recorder());
    ASSERT_FALSE(r) << k.path << " to " << k.dest;
    EXPECT_EQ(r.error().message, k.message) << k.dest;
    EXPECT_EQ(Stages(), std::vector<std::string>{"checking"});
  }
  EXPECT_TRUE(tools.Copies().empty());
  EXPECT_FALSE(Exists(NativeFiles(), OnD("Moved Programs")));
  EXPECT_EQ(Read(path::Join({s, "game.exe"})), "MZ-game");
  // ReFS takes a program.
  EXPECT_TRUE(mover::Move(ctx, s, "L:", nullptr));
}

TEST_F(MoverTest, CheckDestOfAMount) {
  volumes.volumes["H:"] = {dir.At("H"), DriveType::Fixed, std::string("FAT32")};
  EXPECT_TRUE(mover::CheckDest(ctx, "D:"));
  auto r = mover::CheckDest(ctx, "H:");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.find("is formatted as FAT32") != std::string::npos);
}

TEST_F(MoverTest, LinksInsideRunningProgramsAndSpaceAreRefused) {
  std::string s = Game();
  procs.Put(20, {"game.exe", path::Join({s, "game.exe"})});
  procs.Put(21, {"launcher.exe", path::Join({s, "bin", "launcher.exe"})});
  auto running = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().message, "close these first: game.exe, launcher.exe");
  procs.Remove(20);
  procs.Remove(21);

  volumes.volumes["D:"].free = 3007 + 3007 / 50 + 100 * kMiB - 1;
  auto full = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "not enough free space on D: (needs 2.9 KB)");
  volumes.volumes["D:"].free = Fail("The device is not ready.", 21);
  auto unreadable = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message, "not enough free space on D: (needs 2.9 KB)");
  volumes.volumes["D:"].free = 3007 + 3007 / 50 + 100 * kMiB;

  Write(OnC("Elsewhere/x"), "x");
  if (!test::MakeDirLink(OnC("Elsewhere"), path::Join({s, "data", "link"}))) GTEST_SKIP() << "no directory links here";
  auto linked = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, "this install contains links to other folders, which can't be moved safely");
  EXPECT_TRUE(tools.Copies().empty());
}

// A folder already there may be another account's move or its only copy:
// never reused, and never touched; a name a marker holds is taken too.
TEST_F(MoverTest, AnExistingFolderOrMarkedNameIsNeverReused) {
  std::string s = Game();
  Write(OnD("Moved Programs/Game/data/level1.pak"), "half");
  ASSERT_TRUE(mover::WriteMarker(ctx, OnD("Moved Programs/Game (2)"), mover::Marker{"x", OnC("Elsewhere"), "move"}));
  auto r = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->dest, OnD("Moved Programs/Game (3)"));
  EXPECT_EQ(Read(OnD("Moved Programs/Game/data/level1.pak")), "half");
  EXPECT_EQ(Read(path::Join({s, "data", "level1.pak"})), std::string(3000, 'L'));
  auto marker = mover::ReadMarker(ctx, r->dest);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->install, s);
  EXPECT_EQ(marker->operation, "move");
  EXPECT_EQ(marker->id.size(), 32u);
}

TEST_F(MoverTest, ChooseDestGivesUpAfterTwenty) {
  std::string base = OnD("Moved Programs/Game");
  Write(path::Join({base, "foreign.txt"}), "x");
  for (int i = 2; i <= 20; ++i) Write(Strf("%s (%d)", base.c_str(), i) + path::kSeparator + "foreign.txt", "x");
  auto r = mover::ChooseDest(ctx, base);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, base + " and similar folders already exist; remove them and try again");
  ASSERT_TRUE(NativeFiles().RemoveAll(Strf("%s (%d)", base.c_str(), 7)));
  EXPECT_EQ(mover::ChooseDest(ctx, base).value_or(""), Strf("%s (%d)", base.c_str(), 7));
}

TEST_F(MoverTest, CopyExitCodes) {
  std::string s = Game();
  tools.copy_fails = fakes::CopyTools::Exit{
      8, "\r\n  2026/12/15 10:00:00 ERROR 5 (0x00000005) Copying File game.exe\r\nAccess is denied.\r\n\r\n"};
  ASSERT_TRUE(NativeFiles().MakeDirs(OnD("Moved Programs/Game")));  // someone else's: left alone
  auto r = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "copy failed: Access is denied.");
  EXPECT_TRUE(Exists(NativeFiles(), OnD("Moved Programs/Game")));
  EXPECT_FALSE(Exists(NativeFiles(), OnD("Moved Programs/Game (2)")));  // the copy, given up
  EXPECT_FALSE(Exists(NativeFiles(), mover::MarkerPath(OnD("Moved Programs/Game (2)"))));
  EXPECT_TRUE(mover::ReadJournal(ctx).empty());
  EXPECT_EQ(Read(path::Join({s, "game.exe"})), "MZ-game");
  EXPECT_EQ(Stages(), std::vector<std::string>{"checking"});

  tools.copy_fails = fakes::CopyTools::Exit{16, ""};
  EXPECT_EQ(mover::Move(ctx, s, "D:", nullptr).error().message, "copy failed: unknown error");
  commands.On("robocopy", nullptr);  // cannot be started
  auto missing = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "start robocopy: executable file not found");
}

TEST_F(MoverTest, RobocopyExitBelowEightIsSuccess) {
  for (std::uint32_t code : {0u, 1u, 3u, 7u}) {
    commands.On("robocopy", fakes::FakeCommands::Exits(code, "something\n"));
    EXPECT_TRUE(mover::Robocopy(ctx, OnC("a"), OnD("b"), 0, nullptr)) << code;
  }
  commands.On("robocopy", fakes::FakeCommands::Exits(8, "first\n  last line  \n\n"));
  EXPECT_EQ(mover::Robocopy(ctx, OnC("a"), OnD("b"), 0, nullptr).error().message, "copy failed: last line");
}

TEST_F(MoverTest, FileAddedDuringTheCopyFailsVerification) {
  std::string s = Game();
  tools.after_file = [&](const std::string&) {
    if (!Exists(NativeFiles(), path::Join({s, "save.dat"}))) Write(path::Join({s, "save.dat"}), "new save");
  };
  auto r = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "copy didn't match the original (2 of 2 files); nothing was changed");
  EXPECT_FALSE(Exists(NativeFiles(), OnD("Moved Programs/Game")));
  EXPECT_EQ(Read(path::Join({s, "save.dat"})), "new save");
  EXPECT_EQ(Read(path::Join({s, "game.exe"})), "MZ-game");
  EXPECT_EQ(Stages().back(), "verifying");
}

TEST_F(MoverTest, FailedSwapStepsRestoreTheOriginal) {
  std::string s = Game();
  std::string dest = OnD("Moved Programs/Game");
  auto intact = [&] {
    auto info = NativeFiles().Lstat(s);
    EXPECT_TRUE(info && info->dir && !info->link);
    EXPECT_EQ(Read(path::Join({s, "data", "level1.pak"})), std::string(3000, 'L'));
    EXPECT_FALSE(Exists(NativeFiles(), dest));
    EXPECT_FALSE(Exists(NativeFiles(), s + ".corvane-old"));
  };

  files.fail_rename_to = {".corvane-old"};
  auto aside = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_FALSE(aside);
  EXPECT_TRUE(aside.error().message.starts_with(
      "couldn't take over the original folder (is something using it, or do you need admin rights?): rename "))
      << aside.error().message;
  EXPECT_TRUE(aside.error().message.ends_with("being used by another process."));
  intact();
  files.fail_rename_to.clear();

  volumes.make_link_error = Error{"link " + s + ": The request is not supported.", 50};
  auto link = mover::Move(ctx, s, "D:", nullptr);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().message, "couldn't create the link: link " + s + ": The request is not supported.");
  intact();
  volumes.make_link_error.reset();

  volumes.dangling = true;
  auto check = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_FALSE(check);
  EXPECT_TRUE(check.error().message.starts_with("link check failed, restored the original: ")) << check.error().message;
  intact();
}

TEST_F(MoverTest, OldCopyLeftBehindIsAWarning) {
  std::string s = Game();
  Write(s + ".corvane-old" + path::kSeparator + "older.txt", "from an earlier run");
  files.fail_remove_all = {".corvane-old2"};
  auto r = mover::Move(ctx, s, "D:", Recorder());
  ASSERT_TRUE(r) << r.error().message;
  std::string aside = s + ".corvane-old2";
  EXPECT_EQ(r->warning,
            "Moved, but part of the old copy couldn't be deleted. Remove " + aside + " yourself to free the space.");
  EXPECT_EQ(mover::ToJson(*r)["warning"], r->warning);
  EXPECT_EQ(Read(path::Join({aside, "game.exe"})), "MZ-game");
  EXPECT_EQ(Read(s + ".corvane-old" + path::kSeparator + "older.txt"), "from an earlier run");
  EXPECT_EQ(Stages().back(), "done");
}

TEST_F(MoverTest, OneMoveAtATime) {
  std::string s = Game();
  std::latch copying(1), release(1);
  tools.after_file = [&](const std::string& rel) {
    if (rel != "game.exe") return;
    copying.count_down();
    release.wait();
  };
  auto first = std::async(std::launch::async, [&] { return mover::Move(ctx, s, "D:", Recorder()); });
  copying.wait();
  std::vector<mover::Progress> seen;
  mover::ProgressFn record = [&](const mover::Progress& p) { seen.push_back(p); };
  auto second = mover::Move(ctx, s, "D:", record);
  auto back = mover::MoveBack(ctx, s, record);
  auto leftover = mover::DeleteLeftover(ctx, OnD("Moved Programs/Game"));
  release.count_down();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "another move is already in progress");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message, "another move is already in progress");
  ASSERT_FALSE(leftover);
  EXPECT_EQ(leftover.error().message, "another move is already in progress");
  EXPECT_TRUE(seen.empty());
  auto r = first.get();
  EXPECT_TRUE(r) << r.error().message;
  // Released on the way out.
  EXPECT_EQ(mover::Move(ctx, s, "D:", nullptr).error().message,
            "that folder isn't a regular install folder (already moved, or missing)");
}

TEST(MoverText, HumanSizes) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 B"},          {1023, "1023 B"},       {1024, "1.0 KB"},       {1536, "1.5 KB"},
      {1048576, "1.0 MB"}, {5ull << 30, "5.0 GB"}, {3ull << 40, "3.0 TB"}, {2048ull << 40, "2048.0 TB"}};
  for (const auto& k : cases) EXPECT_EQ(mover::Human(k.n), k.text) << k.n;
}

TEST(MoverText, LastLine) {
  EXPECT_EQ(mover::LastLine("one\ntwo\n\n  \n"), "two");
  EXPECT_EQ(mover::LastLine("  only  "), "only");
  EXPECT_EQ(mover::LastLine("a\r\nb\r\n"), "b");
  EXPECT_EQ(mover::LastLine(" \n\t\n"), "unknown error");
  EXPECT_EQ(mover::LastLine(""), "unknown error");
}

TEST(MoverText, ProgressRecord) {
  EXPECT_EQ(mover::ToJson(mover::Progress{"Game", "copying", 42.5}).dump(),
            R"({"name":"Game","stage":"copying","percent":42.5})");
}

}  // namespace
}  // namespace vk
