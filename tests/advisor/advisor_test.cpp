#include "advisor/advisor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "fakes/fake_env.h"
#include "fakes/fake_volumes.h"
#include "fakes/forwarding_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk::advisor {
namespace {

constexpr std::uint64_t kGiB = 1'073'741'824;
constexpr std::uint64_t kMiB = 1'048'576;

cleanup::TargetReport Target(std::string id, std::string name, std::uint64_t bytes, bool available = true) {
  cleanup::TargetReport r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.bytes = bytes;
  r.available = available;
  return r;
}

mover::Install Install(std::string name, std::string path, std::string drive, std::uint64_t size) {
  mover::Install i;
  i.name = std::move(name);
  i.path = std::move(path);
  i.drive = std::move(drive);
  i.size = size;
  i.movable = true;
  return i;
}

oldver::App Program(std::string id, std::string name, std::string drive, std::uint64_t size, bool shared = false) {
  oldver::App a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.drive = std::move(drive);
  a.size = size;
  a.shared = shared;
  return a;
}

const Suggestion* Find(const std::vector<Suggestion>& list, std::string_view id) {
  for (const auto& s : list)
    if (s.id == id) return &s;
  return nullptr;
}

std::vector<std::string> Ids(const std::vector<Suggestion>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.id);
  return out;
}

// Three drives laid onto folders of a real temporary folder; C: is the system
// drive, D: and E: take moves. The other modules' answers are set per test.
struct Advisor : ::testing::Test {
  vk::test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeVolumes volumes;
  Sys sys = NativeSys();
  std::vector<cleanup::TargetReport> targets;
  std::optional<bool> scanned_elevated;
  vk::Result<std::vector<mover::Install>> installs = std::vector<mover::Install>{};
  std::vector<oldver::App> apps;
  Sources src;

  Advisor() {
    for (const char* d : {"C", "D", "E"}) {
      std::filesystem::create_directories(dir.At(d));
      volumes.volumes[std::string(d) + ":"] = {dir.At(d)};
    }
    sys.env = &env;
    sys.volumes = &volumes;
    src.files = sys.files;
    src.env = &env;
    src.profile_var = NativeProfileVar();
    src.local_var = NativeLocalVar();
    src.rules = &NativeFolderRules();
    src.system_drive = "C:";
    src.system_root = dir.At("C");
    src.cleanup_scan = [this](bool elevated) {
      scanned_elevated = elevated;
      return targets;
    };
    src.installs = [this] { return installs; };
    src.apps = [this] { return apps; };
    src.check_dest = [this](const std::string& mount) {
      mover::Context ctx{sys};
      return mover::CheckDest(ctx, mount);
    };
    src.size_of = [this](const std::string& p, std::chrono::nanoseconds limit) {
      return SizeSideBySide(*sys.files, p, limit);
    };
    src.volume_of = [this](const std::string& p) { return volumes.VolumeName(p); };
  }

  // A file of the given length that takes no blocks.
  void Sparse(std::string_view rel, std::uint64_t size) {
    dir.Write(rel, "");
    std::filesystem::resize_file(dir.At(rel), size);
  }
  std::string Folder(std::string_view id) {
    for (const auto& r : *src.rules)
      if (r.id == id) return r.path(env.Get(src.profile_var), env.Get(src.local_var));
    return {};
  }
  void SetProfile(std::string_view rel) {
    env.vars[src.profile_var] = dir.At(rel);
    if (!src.local_var.empty()) env.vars[src.local_var] = dir.At(std::string(rel) + "/AppData/Local");
  }
  // The folder of a rule, filled with one sparse file of `size` bytes.
  std::string Fill(std::string_view id, std::uint64_t size) {
    std::string folder = Folder(id);
    std::filesystem::create_directories(folder);
    std::string file = (std::filesystem::path(folder) / "big.bin").string();
    std::ofstream(file, std::ios::binary).close();
    std::filesystem::resize_file(file, size);
    return folder;
  }
  Options On(std::string drive, std::vector<Drive> others = {}) {
    return Options{std::move(drive), std::move(others), false};
  }
};

TEST(AdvisorText, HumanBytesUsesPowersOf1024) {
  struct Case {
    std::uint64_t n;
    const char* want;
  } cases[] = {{0, "0 B"},
               {1023, "1023 B"},
               {1024, "1.0 KB"},
               {1'572'864, "1.5 MB"},
               {1'073'741'824, "1.0 GB"},
               {1'288'490'189, "1.2 GB"},
               {126'353'408, "120.5 MB"},
               {1'099'511'627'776, "1.0 TB"},
               {1'125'899'906'842'624, "1024.0 TB"}};  // T is the largest unit
  for (const auto& c : cases) EXPECT_EQ(HumanBytes(c.n), c.want) << c.n;
}

TEST(AdvisorText, SystemDriveIsUpperCaseWithCAsDefault) {
  struct Case {
    std::optional<std::string> value;
    const char* want;
  } cases[] = {{std::nullopt, "C:"}, {"", "C:"}, {"d:", "D:"}, {"E:", "E:"}};
  for (const auto& c : cases) {
    fakes::FakeEnv env;
    if (c.value) env.vars["SystemDrive"] = *c.value;
    EXPECT_EQ(SystemDrive(env), c.want) << c.value.value_or("(unset)");
  }
}

TEST(AdvisorRules, WindowsTableFindsNoLocalFolderWithoutLocalAppData) {
  const auto& rules = WindowsFolderRules();
  std::vector<std::string> ids;
  for (const auto& r : rules) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"downloads", "videos", "pictures", "documents", "desktop", "nuget", "gradle",
                                           "maven", "cargo", "npm", "pip", "yarn", "docker"}));
  const std::string u = "C:\\Users\\ann", a = "C:\\Users\\ann\\AppData\\Local";
  EXPECT_EQ(rules[0].path(u, a), "C:\\Users\\ann\\Downloads");
  EXPECT_EQ(rules[5].path(u, a), "C:\\Users\\ann\\.nuget\\packages");
  EXPECT_EQ(rules[10].path(u, a), "C:\\Users\\ann\\AppData\\Local\\pip\\Cache");
  EXPECT_EQ(rules[12].path(u, a), "C:\\Users\\ann\\AppData\\Local\\Docker");
  for (const auto& r : rules) {
    bool local = r.id == "npm" || r.id == "pip" || r.id == "yarn" || r.id == "docker";
    EXPECT_EQ(r.path(u, "").empty(), local) << r.id;
    EXPECT_EQ(r.action, "review") << r.id;
  }
  EXPECT_EQ(rules[12].min, kGiB);
  EXPECT_EQ(rules[12].safety, "careful");
  EXPECT_EQ(rules[9].min, 524'288'000u);
  EXPECT_EQ(rules[9].detail, "Run `npm cache clean --force`, or delete the folder. npm downloads packages again.");
}

TEST(AdvisorRules, LinuxTableUsesHomeAndLeavesDockerOut) {
  const auto& rules = LinuxFolderRules();
  ASSERT_EQ(rules.size(), 12u);
  EXPECT_EQ(rules.back().id, "yarn");
  EXPECT_EQ(rules[9].path("/home/ann", ""), "/home/ann/.npm");
  EXPECT_EQ(rules[10].path("/home/ann", ""), "/home/ann/.cache/pip");
  EXPECT_EQ(rules[11].path("/home/ann", ""), "/home/ann/.cache/yarn");
  EXPECT_EQ(rules[10].title, WindowsFolderRules()[10].title);
}

TEST_F(Advisor, CleanupCountsAvailableTargetsFromOneHundredMiB) {
  struct Case {
    const char* name;
    std::vector<cleanup::TargetReport> reports;
    std::optional<std::uint64_t> cleanup;
    std::optional<std::uint64_t> bin;
  } cases[] = {
      {"one byte short",
       {Target("user-temp", "Your temp files", 104'857'000), Target("chrome", "Chrome cache", 599)},
       std::nullopt,
       std::nullopt},
      {"exactly 100 MiB",
       {Target("user-temp", "Your temp files", 104'857'000), Target("chrome", "Chrome cache", 600)},
       104'857'600,
       std::nullopt},
      {"unavailable targets count nothing",
       {Target("user-temp", "Your temp files", 50 * kMiB),
        Target("wu-cache", "Windows Update downloads", 500 * kMiB, false)},
       std::nullopt,
       std::nullopt},
      {"a Recycle Bin of exactly 100 MiB, never in the sum",
       {Target("user-temp", "Your temp files", 104'857'599), Target("recycle-bin", "Recycle Bin", 104'857'600)},
       std::nullopt,
       104'857'600},
      {"a Recycle Bin one byte short", {Target("recycle-bin", "Recycle Bin", 104'857'599)}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    targets = c.reports;
    auto got = CleanupSuggestions(src, On("c:"));
    const Suggestion* clean = Find(got, "cleanup");
    const Suggestion* bin = Find(got, "recycle-bin");
    ASSERT_EQ(clean != nullptr, c.cleanup.has_value()) << c.name;
    ASSERT_EQ(bin != nullptr, c.bin.has_value()) << c.name;
    if (clean) {
      EXPECT_EQ(clean->size, *c.cleanup) << c.name;
    }
    if (bin) {
      EXPECT_EQ(bin->size, *c.bin) << c.name;
      EXPECT_EQ(got.back().id, "recycle-bin") << c.name;
      EXPECT_EQ(bin->safety, "careful");
      EXPECT_EQ(bin->view, "cleanup");
    }
  }
}

TEST_F(Advisor, CleanupDetailNamesTheThreeLargestTargets) {
  targets = {Target("chrome", "Chrome cache", 300 * kMiB), Target("thumbs", "Thumbnail cache", 20 * kMiB),
             Target("wu-cache", "Windows Update downloads", 126'353'408),
             Target("user-temp", "Your temp files", 1'288'490'189), Target("edge", "Edge cache", 90 * kMiB)};
  src.cleanup_scan = [this](bool elevated) {
    scanned_elevated = elevated;
    return targets;
  };
  auto got = CleanupSuggestions(src, Options{"C:", {}, true});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(scanned_elevated, true);
  EXPECT_EQ(
      ToJson(got[0]).dump(),
      Json({{"id", "cleanup"},
            {"title", "Run Cleanup"},
            {"detail",
             "Temporary files and caches Windows and apps rebuild when needed: Your temp files 1.2 GB, Chrome cache "
             "300.0 MB, Windows Update downloads 120.5 MB."},
            {"size", 1'288'490'189 + 300 * kMiB + 126'353'408 + 20 * kMiB + 90 * kMiB},
            {"action", "cleanup"},
            {"view", "cleanup"},
            {"path", ""},
            {"dest", ""},
            {"safety", "safe"}})
          .dump());
}

TEST_F(Advisor, OnlyTheSystemDriveGetsCleanupAndWindowsFiles) {
  targets = {Target("user-temp", "Your temp files", 3 * kGiB), Target("recycle-bin", "Recycle Bin", 2 * kGiB)};
  Sparse("C/hiberfil.sys", 4 * kGiB);
  Sparse("C/Windows.old/boot.wim", kGiB);
  EXPECT_EQ(Ids(Suggest(src, On("C:"))),
            (std::vector<std::string>{"hiberfil", "cleanup", "recycle-bin", "windows.old"}));
  scanned_elevated.reset();
  EXPECT_TRUE(Suggest(src, On("D:")).empty());
  EXPECT_FALSE(scanned_elevated.has_value());
}

TEST_F(Advisor, HibernationFileCountsFromTwoGiB) {
  for (std::uint64_t size : {2'147'483'647ull, 2'147'483'648ull}) {
    Sparse("C/hiberfil.sys", size);
    auto got = SystemSuggestions(src, On("C:"));
    if (size < 2'147'483'648ull) {
      EXPECT_TRUE(got.empty()) << size;
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, "hiberfil");
    EXPECT_EQ(got[0].size, size);
    EXPECT_EQ(got[0].action, "manual");
    EXPECT_EQ(
        got[0].detail,
        "Windows reserves this space for hibernate and Fast Startup. If you never hibernate, run `powercfg /h off` "
        "in an administrator terminal to free it. This also turns off Fast Startup.");
  }
}

// The real file system, except that opening the named file fails the way
// Windows answers for a file it holds open without sharing.
struct HeldOpen final : fakes::ForwardingFiles {
  std::string held;
  HeldOpen(Files& r, std::string h) : ForwardingFiles(r), held(std::move(h)) {}
  Result<FileInfo> Stat(const std::string& p) override {
    if (p == held) return Fail("stat " + p + ": in use", kErrSharingViolation);
    return real.Stat(p);
  }
  Status Walk(const std::string& d, WalkOrder o, const WalkFn& fn) override { return real.Walk(d, o, fn); }
};

TEST_F(Advisor, AHibernationFileHeldOpenIsSizedFromItsFolder) {
  Sparse("C/hiberfil.sys", 3 * kGiB);
  HeldOpen files(*sys.files, dir.At("C/hiberfil.sys"));
  src.files = &files;
  auto got = SystemSuggestions(src, On("C:"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size, 3 * kGiB);

  // A link in its place is not the file.
  std::filesystem::remove(dir.At("C/hiberfil.sys"));
  Sparse("elsewhere.sys", 3 * kGiB);
  std::error_code refused;
  std::filesystem::create_symlink(dir.At("elsewhere.sys"), dir.At("C/hiberfil.sys"), refused);
  if (refused) return;  // a file system without file links
  EXPECT_TRUE(SystemSuggestions(src, On("C:")).empty());
}

TEST_F(Advisor, UpgradeLeftoversAreMeasuredAndNamedInLowerCase) {
  Sparse("C/Windows.old/a/install.wim", 100 * kMiB);
  Sparse("C/$Windows.~BT/sources/x.bin", 100 * kMiB - 1);
  auto got = SystemSuggestions(src, On("C:"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, "windows.old");
  EXPECT_EQ(got[0].path, dir.At("C/Windows.old"));
  EXPECT_EQ(got[0].size, 100 * kMiB);
  EXPECT_EQ(got[0].detail,
            "Remove it with Windows itself: Settings, System, Storage, Temporary files, then tick \"Previous Windows "
            "installation(s)\". Windows also deletes it automatically after about 10 days.");

  Sparse("C/$Windows.~BT/sources/y.bin", 1);
  EXPECT_EQ(Ids(SystemSuggestions(src, On("C:"))), (std::vector<std::string>{"windows.old", "$windows.~bt"}));
}

TEST_F(Advisor, BestDestTakesTheRoomiestDriveThatPassesTheCheck) {
  const std::uint64_t program = 10 * kGiB;
  const std::uint64_t need = program + program / 20 + 100 * kMiB;  // 10 GiB + 512 MiB + 100 MiB
  const std::uint64_t short_d = 10 * kGiB + 600 * kMiB;
  struct Case {
    const char* name;
    std::vector<Drive> others;
    const char* e_fs;
    const char* want;
  } cases[] = {
      {"E: has more room", {{"D:", 11 * kGiB}, {"E:", 12 * kGiB}}, "NTFS", "E:"},
      {"E: fails the check, D: has room", {{"D:", 11 * kGiB}, {"E:", 12 * kGiB}}, "FAT32", "D:"},
      {"E: fails the check, D: lacks the reserve", {{"D:", short_d}, {"E:", 12 * kGiB}}, "FAT32", ""},
      {"D: lacks the reserve", {{"D:", short_d}}, "NTFS", ""},
      {"exactly the reserve is enough", {{"D:", need}}, "NTFS", "D:"},
      {"one byte short", {{"D:", need - 1}}, "NTFS", ""},
      {"equal room: the earlier", {{"E:", need}, {"D:", need}}, "NTFS", "E:"},
      {"the roomier fails: the other", {{"D:", need}, {"E:", need + 1}}, "exFAT", "D:"},
  };
  for (const auto& c : cases) {
    volumes.volumes["E:"].file_system = std::string(c.e_fs);
    EXPECT_EQ(BestDest(src, c.others, program), c.want) << c.name;
  }
}

TEST_F(Advisor, SevenQualifyingInstallsGiveFiveMoves) {
  std::vector<mover::Install> list;
  for (int i = 1; i <= 7; ++i)
    list.push_back(Install(Strf("Game %d", i), Strf("C:\\Games\\Game%d", i), "C:", (10 - i) * kGiB));
  installs = list;
  auto got = AppSuggestions(src, On("c:", {{"D:", 100 * kGiB}}));
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].id, Strf("move:C:\\Games\\Game%d", i + 1));
  EXPECT_EQ(ToJson(got[0]).dump(),
            Json({{"id", "move:C:\\Games\\Game1"},
                  {"title", "Move Game 1 to D:"},
                  {"detail", "Uses 9.0 GB on C:. A link is left behind so it keeps working, and you can move it back."},
                  {"size", 9 * kGiB},
                  {"action", "move"},
                  {"view", "move"},
                  {"path", "C:\\Games\\Game1"},
                  {"dest", "D:"},
                  {"safety", "safe"}})
                .dump());
}

TEST_F(Advisor, InstallsThatDoNotQualifyAreNotMoved) {
  auto moved = Install("Moved", "C:\\Moved", "C:", 5 * kGiB);
  moved.moved_to = "D:\\Moved Programs\\Moved";
  auto fixed = Install("Fixed", "C:\\Fixed", "C:", 5 * kGiB);
  fixed.movable = false;
  installs = std::vector<mover::Install>{moved, fixed, Install("Small", "C:\\Small", "C:", kGiB - 1),
                                         Install("Elsewhere", "D:\\Elsewhere", "D:", 5 * kGiB),
                                         Install("Exactly", "C:\\Exactly", "C:", kGiB)};
  EXPECT_EQ(Ids(AppSuggestions(src, On("C:", {{"E:", 100 * kGiB}}))), (std::vector<std::string>{"move:C:\\Exactly"}));
}

TEST_F(Advisor, UninstallsLeaveOutMovedSharedAndSmallPrograms) {
  installs = std::vector<mover::Install>{Install("Big Game", "C:\\Games\\Big", "C:", 40 * kGiB),
                                         Install("Huge Suite", "C:\\Suite", "C:", 50 * kGiB)};
  apps = {Program("lm|game", "BIG GAME", "C:", 40 * kGiB),       // already a move
          Program("lm|sdk", "Some SDK", "C:", 20 * kGiB, true),  // shared
          Program("lm|small", "Small", "C:", 3 * kGiB - 1),      // too small
          Program("lm|other", "Other Drive", "D:", 9 * kGiB),    // not this drive
          Program("cu|a", "Alpha", "c:", 8 * kGiB),
          Program("lm|b", "Beta", "", 3 * kGiB),  // no drive: the system drive's
          Program("lm32|c", "Gamma", "C:", 5 * kGiB),
          Program("lm|d", "Delta", "C:", 7 * kGiB)};  // a fourth: past the limit
  // D: has room for the game only, so the suite is not moved and may be uninstalled.
  auto got = AppSuggestions(src, On("C:", {{"D:", 40 * kGiB + 2 * kGiB + 100 * kMiB}}));
  EXPECT_EQ(Ids(got),
            (std::vector<std::string>{"move:C:\\Games\\Big", "uninstall:cu|a", "uninstall:lm|b", "uninstall:lm32|c"}));
  EXPECT_EQ(ToJson(got[1]).dump(),
            Json({{"id", "uninstall:cu|a"},
                  {"title", "Uninstall Alpha if you no longer use it"},
                  {"detail",
                   "Takes 8.0 GB. Worth removing only if you've stopped using it; its own uninstaller asks you "
                   "to confirm."},
                  {"size", 8 * kGiB},
                  {"action", "uninstall"},
                  {"view", "apps"},
                  {"path", ""},
                  {"dest", ""},
                  {"safety", "review"}})
                .dump());

  apps.insert(apps.begin(), Program("lm|suite", "Huge Suite", "C:", 50 * kGiB));
  EXPECT_EQ(
      Ids(AppSuggestions(src, On("C:", {{"D:", 40 * kGiB + 2 * kGiB + 100 * kMiB}}))),
      (std::vector<std::string>{"move:C:\\Games\\Big", "uninstall:lm|suite", "uninstall:cu|a", "uninstall:lm|b"}));

  // A program without a drive belongs to no other drive.
  apps = {Program("lm|b", "Beta", "", 3 * kGiB), Program("lm|other", "Other Drive", "D:", 9 * kGiB)};
  EXPECT_EQ(Ids(AppSuggestions(src, On("D:"))), (std::vector<std::string>{"uninstall:lm|other"}));
}

TEST_F(Advisor, AFailedInstallScanStillLeavesUninstalls) {
  installs = std::unexpected(Error{"couldn't read the registry"});
  apps = {Program("lm|a", "Alpha", "C:", 8 * kGiB)};
  EXPECT_EQ(Ids(AppSuggestions(src, On("C:", {{"D:", 100 * kGiB}}))), (std::vector<std::string>{"uninstall:lm|a"}));
}

TEST_F(Advisor, ReviewFoldersOfferAMoveAndCachesDoNot) {
  SetProfile("C/Users/ann");
  std::string downloads = Fill("downloads", 2 * kGiB);
  std::string nuget = Fill("nuget", kGiB + 512 * kMiB);
  Fill("videos", kGiB - 1);
  Fill("pictures", kGiB);
  Fill("pip", 500 * kMiB - 1);
  std::string yarn = Fill("yarn", 500 * kMiB);

  // D: can take 2 GiB with room to spare, not more.
  auto got = Rank(FolderSuggestions(src, On("C:", {{"D:", 2 * kGiB + kGiB / 10 + 100 * kMiB}})));
  EXPECT_EQ(Ids(got), (std::vector<std::string>{"downloads", "nuget", "pictures", "yarn"}));
  const Suggestion* d = Find(got, "downloads");
  EXPECT_EQ(ToJson(*d).dump(),
            Json({{"id", "downloads"},
                  {"title", "Look through your Downloads"},
                  {"detail",
                   "Old installers, ISOs and zip files pile up here. Open the biggest ones and delete what you "
                   "don't need. You could also move it to D:."},
                  {"size", 2 * kGiB},
                  {"action", "review"},
                  {"view", ""},
                  {"path", downloads},
                  {"dest", ""},
                  {"safety", "review"}})
                .dump());
  const Suggestion* n = Find(got, "nuget");
  EXPECT_EQ(n->detail, "Downloaded again by Visual Studio and dotnet when needed. Close them, then delete the folder.");
  EXPECT_EQ(n->safety, "safe");
  EXPECT_EQ(n->path, nuget);
  const Suggestion* p = Find(got, "pictures");
  EXPECT_EQ(
      p->detail,
      "Photos and screenshots add up. Back them up, then move or delete the extras. You could also move it to D:.");
  EXPECT_EQ(Find(got, "yarn")->path, yarn);

  // Without a drive that passes, the detail stands alone.
  volumes.volumes["D:"].type = DriveType::Remote;
  got = FolderSuggestions(src, On("C:", {{"D:", 100 * kGiB}}));
  EXPECT_EQ(Find(got, "downloads")->detail,
            "Old installers, ISOs and zip files pile up here. Open the biggest ones and delete what you don't need.");
}

TEST_F(Advisor, FoldersNeedAProfileOnTheDrive) {
  SetProfile("C/Users/ann");
  Fill("downloads", 2 * kGiB);
  EXPECT_TRUE(FolderSuggestions(src, On("D:")).empty());

  env.vars.erase(src.profile_var);
  EXPECT_TRUE(FolderSuggestions(src, On("C:")).empty());
  env.vars[src.profile_var] = "";
  EXPECT_TRUE(FolderSuggestions(src, On("C:")).empty());
}

TEST_F(Advisor, NeverMoreThanTenLargestFirst) {
  targets = {Target("user-temp", "Your temp files", 6 * kGiB + 512 * kMiB),
             Target("recycle-bin", "Recycle Bin", 200 * kMiB)};
  Sparse("C/hiberfil.sys", 13 * kGiB);
  Sparse("C/Windows.old/x.bin", 150 * kMiB);
  std::vector<mover::Install> list;
  for (int i = 1; i <= 6; ++i) list.push_back(Install(Strf("Game %d", i), Strf("C:\\G%d", i), "C:", (i + 1) * kGiB));
  installs = list;
  for (int i = 1; i <= 4; ++i) apps.push_back(Program(Strf("lm|%d", i), Strf("App %d", i), "C:", (20 + i) * kGiB));
  SetProfile("C/Users/ann");
  Fill("downloads", 4 * kGiB + 512 * kMiB);

  auto got = Suggest(src, On("C:", {{"D:", 1000 * kGiB}}));
  // 2 cleanup + 5 moves + 3 uninstalls + 1 folder + 2 system = 13 made.
  ASSERT_EQ(got.size(), 10u);
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i - 1].size, got[i].size) << i;
  EXPECT_EQ(Ids(got),
            (std::vector<std::string>{"uninstall:lm|3", "uninstall:lm|2", "uninstall:lm|1", "hiberfil", "cleanup",
                                      "move:C:\\G5", "move:C:\\G4", "downloads", "move:C:\\G3", "move:C:\\G2"}));
  EXPECT_EQ(got.back().size, 3 * kGiB);
  EXPECT_EQ(ToJson(got).size(), 10u);
}

TEST_F(Advisor, AProducerThatFailsLeavesTheOthersIntact) {
  src.cleanup_scan = [](bool) -> std::vector<cleanup::TargetReport> { throw std::runtime_error("scan broke"); };
  src.apps = []() -> std::vector<oldver::App> { throw std::bad_alloc(); };
  installs = std::unexpected(Error{"no registry"});
  Sparse("C/hiberfil.sys", 3 * kGiB);
  SetProfile("C/Users/ann");
  Fill("downloads", 2 * kGiB);
  EXPECT_EQ(Ids(Suggest(src, On("C:"))), (std::vector<std::string>{"hiberfil", "downloads"}));

  // Nothing anywhere is absent, not an empty list.
  src.rules = nullptr;
  std::filesystem::remove(dir.At("C/hiberfil.sys"));
  auto none = Suggest(src, On("C:"));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(ToJson(none).is_null());
}

TEST_F(Advisor, ProducersAndFolderMeasurementsRunSideBySide) {
  // Each of these waits until all have begun: run one after another, none would.
  std::mutex mu;
  std::condition_variable cv;
  int begun = 0;
  bool all_met = true;
  auto meet = [&] {
    std::unique_lock lock(mu);
    ++begun;
    cv.notify_all();
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return begun >= 4; })) all_met = false;
  };
  targets = {Target("user-temp", "Your temp files", kGiB)};
  src.cleanup_scan = [&](bool) {
    meet();
    return targets;
  };
  installs = std::vector<mover::Install>{Install("Game", "C:\\Game", "C:", 2 * kGiB + 512 * kMiB)};
  src.installs = [&]() -> vk::Result<std::vector<mover::Install>> {
    meet();
    return installs;
  };
  SetProfile("C/Users/ann");
  Fill("downloads", 2 * kGiB);
  Fill("videos", 3 * kGiB);
  src.size_of = [&](const std::string& p, std::chrono::nanoseconds limit) {
    meet();
    return storage::SizeOf(*sys.files, p, limit);
  };
  auto got = Suggest(src, On("C:", {{"D:", 100 * kGiB}}));
  EXPECT_TRUE(all_met);
  EXPECT_EQ(Ids(got), (std::vector<std::string>{"videos", "move:C:\\Game", "downloads", "cleanup"}));
}

TEST(AdvisorRank, StableBySizeAndCutAtTen) {
  std::vector<Suggestion> list;
  for (int i = 0; i < 12; ++i) list.push_back(Suggestion{Strf("s%d", i), "", "", static_cast<std::uint64_t>(i % 3)});
  auto got = Rank(list);
  EXPECT_EQ(Ids(got), (std::vector<std::string>{"s2", "s5", "s8", "s11", "s1", "s4", "s7", "s10", "s0", "s3"}));
}

TEST_F(Advisor, SideBySideMeasureMatchesOneWalk) {
  dir.Write("tree/a.txt", "12345");
  dir.Write("tree/one/b.txt", "123");
  dir.Write("tree/one/deep/c.txt", "1234567");
  for (int i = 0; i < 12; ++i) dir.Write(Strf("tree/many%02d/f.txt", i), std::string(i, 'x'));
  std::uint64_t want = 5 + 3 + 7 + 66;
  auto whole = storage::SizeOf(*sys.files, dir.At("tree"), kFolderLimit);
  auto spread = SizeSideBySide(*sys.files, dir.At("tree"), kFolderLimit);
  EXPECT_EQ(whole.bytes, want);
  EXPECT_EQ(spread.bytes, want);
  EXPECT_TRUE(spread.finished);
  EXPECT_EQ(SizeSideBySide(*sys.files, dir.At("tree/a.txt"), kFolderLimit).bytes, 5u);
  EXPECT_EQ(SizeSideBySide(*sys.files, dir.At("missing"), kFolderLimit).bytes, 0u);

  // A limit already spent counts what it found: nothing, unfinished.
  auto late = SizeSideBySide(*sys.files, dir.At("tree"), std::chrono::nanoseconds(0));
  EXPECT_FALSE(late.finished);
}

}  // namespace
}  // namespace vk::advisor
