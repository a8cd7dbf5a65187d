#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include "base/paths.h"
#include "base/text.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "fakes/forwarding_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/file_times.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using cleanup::CleanResult;
using cleanup::TargetReport;

constexpr const char* kRebootRequired =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";
constexpr const char* kRebootPendingKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending";

// A Recycle Bin that answers what the test sets and counts the calls.
struct FakeBin final : RecycleBin {
  std::uint32_t query_hr = 0, empty_hr = 0;
  std::int64_t size = 0, items = 0;
  int queries = 0, empties = 0;
  std::uint32_t seen_cb = 0, seen_flags = 0;
  std::uint32_t SHQueryRecycleBin(ShQueryRbInfo& info) override {
    ++queries;
    seen_cb = info.cb_size;
    if (query_hr) return query_hr;
    info.i64_size = size;
    info.i64_num_items = items;
    return 0;
  }
  std::uint32_t SHEmptyRecycleBin(std::uint32_t flags) override {
    ++empties;
    seen_flags = flags;
    return empty_hr;
  }
  Status Recycle(const std::string&) override { return Fail("cleanup never recycles"); }
};

Files& Fs() { return NativeFiles(); }

bool MakeLink(const std::string& target, const std::string& link, bool dir) {
  std::error_code ec;
  if (dir)
    std::filesystem::create_directory_symlink(target, link, ec);
  else
    std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

struct CleanupTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  fakes::FakeRegistry registry;
  FakeBin bin;
  std::string temp;
  cleanup::Context ctx;

  CleanupTest() {
    clock.t = test::RealNow();
    temp = dir.At("temp");
    EXPECT_TRUE(Fs().MakeDirs(temp));
    Sys sys;
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &Fs();
    sys.registry = &registry;
    ctx = {sys, &bin, [this] { return temp; }};
  }

  // A file of `size` bytes changed `hours` ago.
  std::string File(std::string_view rel, std::size_t size, double hours) {
    dir.Write(rel, std::string(size, 'x'));
    std::string p = dir.At(rel);
    test::SetAge(p, clock.t, hours);
    return p;
  }
  void Age(std::string_view rel, double hours) { test::SetAge(dir.At(rel), clock.t, hours); }
  bool There(std::string_view rel) { return Exists(Fs(), dir.At(rel)); }
  bool IsLink(std::string_view rel) {
    auto info = Fs().Lstat(dir.At(rel));
    return info && info->link;
  }

  cleanup::Target Find(std::string_view id) {
    for (auto& t : cleanup::Targets(ctx))
      if (t.id == id) return t;
    ADD_FAILURE() << "no target " << id;
    return {};
  }
  std::vector<std::string> Roots(std::string_view id) {
    auto t = Find(id);
    return t.roots ? t.roots() : std::vector<std::string>{};
  }
  // Measures, then cleans the target: both must see one file of `bytes` and nothing else.
  void ExpectOneFile(std::string_view id, std::uint64_t bytes) {
    auto t = Find(id);
    auto scan = cleanup::Walk(ctx, t, cleanup::Mode::Measure);
    EXPECT_EQ(scan.count, 1) << id;
    EXPECT_EQ(scan.bytes, bytes) << id;
    auto clean = cleanup::Walk(ctx, t, cleanup::Mode::Clean);
    EXPECT_EQ(clean.count, 1) << id;
    EXPECT_EQ(clean.bytes, bytes) << id;
    EXPECT_EQ(clean.skipped, 0) << id;
  }
  const TargetReport& Report(const std::vector<TargetReport>& list, std::string_view id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const TargetReport& r) { return r.id == id; });
    EXPECT_NE(it, list.end()) << id;
    return *it;
  }
};

TEST(CleanupRules, KeepFileNames) {
  struct Case {
    const char* path;
    bool kept;
  } cases[] = {
      {"~$Report.docx", true}, {"Letter.ASD", true},      {"notes.wbk", true},  {"notes.wbk.tmp", false},
      {"~Report.docx", false}, {"report.asd.bak", false}, {"setup.log", false}, {".wbk", true},
      {"wbk", false},          {"ÄRGER.WBK", true},       {"~$", true},         {"asd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanup::KeepFile(c.path), c.kept) << c.path;
  EXPECT_TRUE(cleanup::KeepFile(path::Join({"folder.asd", "~$x.xlsx"})));
  EXPECT_FALSE(cleanup::KeepFile(path::Join({"folder.asd", "x.xlsx"})));
}

TEST(CleanupRules, UnsafeRoots) {
#ifdef _WIN32
  fakes::FakeEnv env{{"SystemRoot", "C:\\Windows"},
                     {"SystemDrive", "C:"},
                     {"USERPROFILE", "C:\\Users\\ann"},
                     {"ProgramFiles", "C:\\Program Files"},
                     {"ProgramData", "C:\\ProgramData\\"}};
  struct Case {
    const char* path;
    bool refused;
  } cases[] = {
      {"C:\\", true},
      {"c:\\.", true},
      {"D:\\", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\", true},
      {"\\", true},
      {"", true},
      {"C:", true},
      {"Temp", true},  // relative
      {"c:\\windows", true},
      {"C:\\WINDOWS\\", true},
      {"C:\\Users\\ANN", true},
      {"C:\\Users\\ann\\Documents\\..", true},
      {"c:\\programdata", true},
      {"C:\\Program Files", true},
      {"C:\\Windows\\Temp", false},
      {"C:\\Users\\ann\\AppData\\Local\\Temp", false},
      {"C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportQueue", false},
      {"C:\\Program Files (x86)", false},  // that variable is not set here
  };
#else
  fakes::FakeEnv env{{"USERPROFILE", "/home/ann"}, {"ProgramData", "/srv/data/"}, {"HOME", "/root"}};
  struct Case {
    const char* path;
    bool refused;
  } cases[] = {
      {"/", true},
      {"//", true},
      {"", true},
      {"tmp", true},  // relative
      {"./tmp", true},
      {"/HOME/Ann", true},
      {"/home/ann/", true},
      {"/home/ann/x/..", true},
      {"/srv/data", true},
      {"/root", true},
      {"/home/ann/tmp", false},
      {"/tmp", false},
      {"/srv/data/x", false},
      {"/home", false},
  };
#endif
  for (const auto& c : cases) EXPECT_EQ(cleanup::UnsafeRoot(env, c.path), c.refused) << c.path;
}

TEST(CleanupRules, TempFolderLosesItsTrailingSeparator) {
#ifdef _WIN32
  EXPECT_EQ(cleanup::TrimTemp("C:\\Users\\ann\\AppData\\Local\\Temp\\"), "C:\\Users\\ann\\AppData\\Local\\Temp");
  EXPECT_EQ(cleanup::TrimTemp("C:\\Windows\\SystemTemp"), "C:\\Windows\\SystemTemp");
  EXPECT_EQ(cleanup::TrimTemp("C:\\"), "C:\\");
#else
  EXPECT_EQ(cleanup::TrimTemp("/var/tmp/"), "/var/tmp");
  EXPECT_EQ(cleanup::TrimTemp("/tmp"), "/tmp");
  EXPECT_EQ(cleanup::TrimTemp("/"), "/");
#endif
}

TEST_F(CleanupTest, CatalogueHasElevenEntriesInOrder) {
  struct Entry {
    const char* id;
    const char* name;
    bool admin;
    bool day;
    const char* description;
  } expected[] = {
      {"user-temp", "Your temp files", false, true,
       "Leftovers from installers and apps in %TEMP%. Files from the last 24 hours are kept."},
      {"windows-temp", "Windows temp files", true, true,
       "System-wide temp folder. Files from the last 24 hours are kept."},
      {"wu-cache", "Windows Update downloads", true, true,
       "Update packages that are already installed. Windows re-downloads anything it still needs."},
      {"chrome-cache", "Chrome cache", false, false,
       "Cached web content for all Chrome profiles. Close Chrome first for best results."},
      {"edge-cache", "Edge cache", false, false,
       "Cached web content for all Edge profiles. Close Edge first for best results."},
      {"firefox-cache", "Firefox cache", false, false, "Cached web content for all Firefox profiles."},
      {"shader-cache", "Graphics shader caches", false, false,
       "Compiled shaders saved by DirectX, NVIDIA and AMD drivers. They rebuild on demand, so a game may stutter "
       "briefly the first time you run it afterwards."},
      {"error-reports", "Windows error reports", true, true,
       "Crash and error reports Windows keeps for sending to Microsoft. Safe to remove."},
      {"delivery-optimization", "Delivery Optimization cache", true, true,
       "Update files Windows keeps to share with other PCs. Windows downloads them again if it needs them."},
      {"crash-dumps", "Crash dumps", false, false,
       "Memory dumps written when apps crash. Only useful for debugging those crashes."},
      {"recycle-bin", "Recycle Bin", false, false, "Empties the Recycle Bin on all drives. This cannot be undone."},
  };
  for (const auto& vars :
       {fakes::FakeEnv{}, fakes::FakeEnv{{"LOCALAPPDATA", dir.Path()}, {"SystemRoot", dir.Path()}}}) {
    env = vars;
    auto list = cleanup::Targets(ctx);
    ASSERT_EQ(list.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
      const auto& t = list[i];
      const auto& e = expected[i];
      EXPECT_EQ(t.id, e.id);
      EXPECT_EQ(t.name, e.name);
      EXPECT_EQ(t.description, e.description);
      EXPECT_EQ(t.requires_admin, e.admin) << t.id;
      EXPECT_EQ(t.min_age, e.day ? 86'400'000'000'000 : 0) << t.id;
      EXPECT_EQ(bool(t.guard), t.id == "wu-cache") << t.id;
      EXPECT_EQ(bool(t.scan_fn), t.id == "recycle-bin") << t.id;
      EXPECT_EQ(bool(t.clean_fn), t.id == "recycle-bin") << t.id;
      EXPECT_EQ(bool(t.roots), t.id != "recycle-bin") << t.id;
    }
  }
}

TEST_F(CleanupTest, RootsFollowTheEnvironment) {
  std::string local = dir.At("local");
  std::string data = dir.At("data");
  env = {{"LOCALAPPDATA", local}, {"ProgramData", data}, {"SystemRoot", dir.At("win")}};
  auto in = [](const std::string& base, std::string_view slashed) {
    return path::Join({base, path::FromSlash(slashed)});
  };
  EXPECT_EQ(Roots("user-temp"), std::vector<std::string>{temp});
  EXPECT_EQ(Roots("windows-temp"), std::vector<std::string>{in(dir.At("win"), "Temp")});
  EXPECT_EQ(Roots("wu-cache"), std::vector<std::string>{in(dir.At("win"), "SoftwareDistribution/Download")});
  EXPECT_EQ(Roots("delivery-optimization"),
            std::vector<std::string>{in(dir.At("win"),
                                        "ServiceProfiles/NetworkService/AppData/Local/Microsoft/Windows/"
                                        "DeliveryOptimization/Cache")});
  EXPECT_EQ(Roots("shader-cache"),
            (std::vector<std::string>{in(local, "D3DSCache"), in(local, "NVIDIA/DXCache"), in(local, "NVIDIA/GLCache"),
                                      in(local, "AMD/DxCache"), in(local, "AMD/GLCache")}));
  EXPECT_EQ(Roots("error-reports"),
            (std::vector<std::string>{
                in(data, "Microsoft/Windows/WER/ReportQueue"), in(data, "Microsoft/Windows/WER/ReportArchive"),
                in(local, "Microsoft/Windows/WER/ReportQueue"), in(local, "Microsoft/Windows/WER/ReportArchive")}));
  EXPECT_EQ(Roots("crash-dumps"), std::vector<std::string>{in(local, "CrashDumps")});
  // No browser installed: no roots, and nothing to measure.
  EXPECT_TRUE(Roots("chrome-cache").empty());
  EXPECT_TRUE(Roots("firefox-cache").empty());

  // An empty or relative LOCALAPPDATA, or temporary folder, never yields a relative root.
  for (const char* bad : {"", "relative", "."}) {
    env = {{"LOCALAPPDATA", bad}, {"ProgramData", data}, {"SystemRoot", dir.At("win")}};
    temp = bad;
    for (const char* id : {"user-temp", "chrome-cache", "shader-cache", "crash-dumps"})
      EXPECT_TRUE(Roots(id).empty()) << id << " with " << bad;
    EXPECT_EQ(Roots("error-reports").size(), 2u);
    for (const auto& r : Roots("error-reports")) EXPECT_TRUE(path::IsAbs(r)) << r;
  }
#ifndef _WIN32
  // The Windows defaults would be relative here.
  env = {};
  for (const char* id : {"windows-temp", "wu-cache", "error-reports", "delivery-optimization"})
    EXPECT_TRUE(Roots(id).empty()) << id;
#endif
}

TEST_F(CleanupTest, BrowserCachesOfEveryProfileInOrder) {
  std::string local = dir.At("local");
  env = {{"LOCALAPPDATA", local}};
  for (const char* rel : {"Default/Cache/f", "Default/Code Cache/f", "Default/GPUCache/f", "Profile 1/Cache/f",
                          "Profile 1/Code Cache/f", "Profile 2/cache/f", "Profile 2/GPUCache/f"})
    dir.Write(std::string("local/Google/Chrome/User Data/") + rel, "x");
  dir.Write("local/Google/Chrome/User Data/Local State", "{}");
  dir.Write("local/Mozilla/Firefox/Profiles/abc.default/cache2/entries/1", "x");
  dir.Write("local/Mozilla/Firefox/Profiles/abc.default/Cache2/entries/1", "x");
  std::string data = path::Join({local, "Google", "Chrome", "User Data"});
  auto in = [&](std::string_view rel) { return path::Join({data, path::FromSlash(rel)}); };
  EXPECT_EQ(Roots("chrome-cache"),
            (std::vector<std::string>{in("Default/Cache"), in("Profile 1/Cache"), in("Default/Code Cache"),
                                      in("Profile 1/Code Cache"), in("Default/GPUCache"), in("Profile 2/GPUCache")}));
  EXPECT_EQ(Roots("firefox-cache"),
            std::vector<std::string>{path::Join({local, "Mozilla", "Firefox", "Profiles", "abc.default", "cache2"})});
  EXPECT_TRUE(Roots("edge-cache").empty());

  // A pattern without a wildcard is kept only when its path exists; a missing
  // or non-folder parent contributes nothing.
  auto got = cleanup::GlobAll(Fs(), {in("Default"), in("Nope"), in("Local State/*"),
                                     path::Join({dir.At("missing"), "*"}), in("*/Cache"), in("Pro*")});
  EXPECT_EQ(got, (std::vector<std::string>{in("Default"), in("Default/Cache"), in("Profile 1/Cache"), in("Profile 1"),
                                           in("Profile 2")}));
}

TEST_F(CleanupTest, AgeRule) {
  File("temp/day-old", 100, 23);
  File("temp/older", 250, 25);
  env = {{"LOCALAPPDATA", dir.At("local")}};
  File("local/CrashDumps/app.dmp", 40, 0);  // age 0: a file changed a moment ago counts

  auto reports = cleanup::Scan(ctx, false);
  EXPECT_EQ(Report(reports, "user-temp").bytes, 250u);
  EXPECT_EQ(Report(reports, "user-temp").files, 1);
  EXPECT_EQ(Report(reports, "crash-dumps").bytes, 40u);

  auto results = cleanup::Clean(ctx, {"user-temp", "crash-dumps"}, false);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].id, "user-temp");
  EXPECT_EQ(results[0].freed_bytes, 250u);
  EXPECT_EQ(results[0].deleted, 1);
  EXPECT_EQ(results[0].skipped, 0);
  EXPECT_EQ(results[1].freed_bytes, 40u);
  EXPECT_TRUE(There("temp/day-old"));
  EXPECT_FALSE(There("temp/older"));
  EXPECT_FALSE(There("local/CrashDumps/app.dmp"));
  EXPECT_TRUE(There("local/CrashDumps"));  // the root stays
}

// The file system with one folder's listing refused, and a hook after a
// folder has been read.
struct HookedScan final : fakes::ForwardingFiles {
  std::string refuse;  // a folder whose name holds this cannot be read
  std::function<void(const std::string& dir)> after_scan;
  explicit HookedScan(Files& r) : ForwardingFiles(r) {}
  Status Scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override {
    if (!refuse.empty() && path::Base(d).find(refuse) != std::string::npos)
      return Fail("open " + d + ": access is denied", kErrAccessDenied);
    Status s = real.Scan(d, fn);
    if (after_scan) after_scan(d);
    return s;
  }
  Result<FileInfo> Stat(const std::string& p) override { return real.Stat(p); }
};

// What one walk in turn counts below a root: old files that are kept by no
// name rule, never through a link, nothing below a folder that cannot be read.
cleanup::Tally OneWalk(const std::string& root, std::int64_t cutoff, const std::string& refuse) {
  cleanup::Tally t;
  if (path::Base(root).find(refuse) != std::string::npos) return t;
  auto entries = Fs().List(root);
  if (!entries) return t;
  for (const auto& e : *entries) {
    if (e.link) continue;
    if (e.dir) {
      auto below = OneWalk(path::Join({root, e.name}), cutoff, refuse);
      t.bytes += below.bytes;
      t.count += below.count;
    } else if (e.regular && e.mtime.UnixNanos() <= cutoff && !cleanup::KeepFile(e.name)) {
      t.bytes += e.size;
      ++t.count;
    }
  }
  return t;
}

TEST_F(CleanupTest, ScanReadsAllTargetsAtOnceAndCountsWhatOneWalkEachWould) {
  env = {{"LOCALAPPDATA", dir.At("local")}};
  for (int i = 0; i < 60; ++i) {
    File(Strf("temp/d%d/e%d/f%d.tmp", i % 7, i % 4, i), 10 + static_cast<std::size_t>(i), i % 3 ? 48 : 1);
    File(Strf("local/CrashDumps/s%d/app%d.dmp", i % 5, i), 100 + static_cast<std::size_t>(i), 5);
  }
  File("temp/d1/~$kept.docx", 999, 100);
  File("temp/locked-folder/hidden.tmp", 555, 100);
  File("temp/d2/gone/a.tmp", 444, 100);
  File("outside/big.bin", 10000, 100);
  (void)MakeLink(dir.At("outside"), dir.At("temp/d3/link"), true);  // where the system makes links: never followed

  HookedScan files(Fs());
  files.refuse = "locked";
  // Read, then taken away before anything could read it.
  files.after_scan = [&](const std::string& d) {
    if (d == dir.At("temp/d2")) (void)Fs().RemoveAll(dir.At("temp/d2/gone"));
  };
  ctx.sys.files = &files;
  auto reports = cleanup::Scan(ctx, false);
  EXPECT_FALSE(There("temp/d2/gone"));
  for (const char* id : {"user-temp", "crash-dumps"}) {
    auto t = Find(id);
    cleanup::Tally want;
    for (const auto& root : t.roots()) {
      auto below = OneWalk(root, clock.t.UnixNanos() - t.min_age, files.refuse);
      want.bytes += below.bytes;
      want.count += below.count;
    }
    EXPECT_GT(want.count, 10) << id;
    EXPECT_EQ(Report(reports, id).bytes, want.bytes) << id;
    EXPECT_EQ(Report(reports, id).files, want.count) << id;
  }
}

TEST_F(CleanupTest, KeptNamesStayWhateverTheirAge) {
  for (const char* name : {"~$Report.docx", "Letter.ASD", "notes.wbk", "notes.wbk.tmp"})
    File(std::string("temp/") + name, 10, 24 * 30);
  ExpectOneFile("user-temp", 10);
  EXPECT_TRUE(There("temp/~$Report.docx"));
  EXPECT_TRUE(There("temp/Letter.ASD"));
  EXPECT_TRUE(There("temp/notes.wbk"));
  EXPECT_FALSE(There("temp/notes.wbk.tmp"));
}

TEST_F(CleanupTest, LinksAreNeitherFollowedCountedNorRemoved) {
  // Crash dumps have no age limit, so a link taken for a file would count.
  env = {{"LOCALAPPDATA", dir.At("local")}};
  File("precious/family.jpg", 1000, 100);
  File("precious/inner/tax.pdf", 500, 100);
  File("local/CrashDumps/app.dmp", 7, 48);
  if (!MakeLink(dir.At("precious"), dir.At("local/CrashDumps/link"), true) ||
      !MakeLink(dir.At("precious/family.jpg"), dir.At("local/CrashDumps/photo"), false))
    GTEST_SKIP() << "no symbolic links here";
  ExpectOneFile("crash-dumps", 7);
  EXPECT_FALSE(There("local/CrashDumps/app.dmp"));
  EXPECT_TRUE(IsLink("local/CrashDumps/link"));
  EXPECT_TRUE(IsLink("local/CrashDumps/photo"));
  EXPECT_TRUE(There("precious/family.jpg"));
  EXPECT_TRUE(There("precious/inner/tax.pdf"));

  // A root that is itself a link is passed over whole.
  env = {{"LOCALAPPDATA", dir.At("other")}};
  ASSERT_TRUE(Fs().MakeDirs(dir.At("other")));
  ASSERT_TRUE(MakeLink(dir.At("precious"), dir.At("other/CrashDumps"), true));
  auto t = Find("crash-dumps");
  EXPECT_EQ(cleanup::Walk(ctx, t, cleanup::Mode::Measure).count, 0);
  EXPECT_EQ(cleanup::Walk(ctx, t, cleanup::Mode::Clean).count, 0);
  EXPECT_TRUE(There("precious/family.jpg"));
  EXPECT_TRUE(There("precious/inner/tax.pdf"));
}

#ifndef _WIN32
// A mount point counts as a link on Linux too; binding one needs root.
TEST_F(CleanupTest, FolderMountedInsideARootIsLeftAlone) {
  env = {{"LOCALAPPDATA", dir.At("local")}};
  File("precious/family.jpg", 1000, 100);
  File("local/CrashDumps/app.dmp", 7, 48);
  ASSERT_TRUE(Fs().MakeDirs(dir.At("local/CrashDumps/mnt")));
  if (::mount(dir.At("precious").c_str(), dir.At("local/CrashDumps/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind a folder here";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{dir.At("local/CrashDumps/mnt")};
  EXPECT_FALSE(IsLink("local/CrashDumps/mnt"));  // looked up by itself it is the mounted folder
  auto entries = Fs().List(dir.At("local/CrashDumps"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_TRUE((*entries)[1].link);
  EXPECT_FALSE((*entries)[1].dir);

  ExpectOneFile("crash-dumps", 7);
  EXPECT_TRUE(There("precious/family.jpg"));
  EXPECT_TRUE(There("local/CrashDumps/mnt/family.jpg"));
}
#endif

TEST_F(CleanupTest, CleanRemovesOldFoldersButNotTheRootOrFoldersStillInUse) {
  File("temp/a/empty/.placeholder", 0, 48);
  ASSERT_TRUE(Fs().Remove(dir.At("temp/a/empty/.placeholder")));
  File("temp/a/deep/x.tmp", 3, 48);
  File("temp/keep/notes.wbk", 5, 48);
  File("temp/mixed/new.tmp", 11, 1);
  File("temp/mixed/old.tmp", 13, 48);
  ASSERT_TRUE(Fs().MakeDirs(dir.At("temp/fresh")));
  File("temp/ro.txt", 17, 48);
  std::filesystem::permissions(dir.At("temp/ro.txt"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  for (const char* folder : {"temp/a/empty", "temp/a/deep", "temp/a", "temp/keep", "temp/mixed", "temp"})
    Age(folder, 48);

  auto results = cleanup::Clean(ctx, {"user-temp"}, false);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].freed_bytes, 3u + 13 + 17);
  EXPECT_EQ(results[0].deleted, 3);
  EXPECT_EQ(results[0].skipped, 0);
  EXPECT_FALSE(There("temp/a"));  // old folders that ended up empty go, inner ones first
  EXPECT_FALSE(There("temp/ro.txt"));
  EXPECT_TRUE(There("temp/keep/notes.wbk"));
  EXPECT_TRUE(There("temp/mixed/new.tmp"));
  EXPECT_FALSE(There("temp/mixed/old.tmp"));
  EXPECT_TRUE(There("temp/fresh"));  // changed within the last day: stays though empty
  EXPECT_TRUE(There("temp"));        // the root is never removed
}

TEST_F(CleanupTest, UnsafeRootsArePassedOver) {
  File("temp/old.log", 9, 48);
  std::string shouted = temp;
  std::transform(shouted.begin(), shouted.end(), shouted.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const char* var : {"USERPROFILE", "ProgramData", "SystemRoot"}) {
    env = {{var, shouted}};
    auto reports = cleanup::Scan(ctx, true);
    EXPECT_EQ(Report(reports, "user-temp").bytes, 0u) << var;
    EXPECT_EQ(Report(reports, "user-temp").files, 0) << var;
    auto results = cleanup::Clean(ctx, {"user-temp"}, true);
    EXPECT_EQ(results[0].deleted, 0) << var;
    EXPECT_TRUE(There("temp/old.log")) << var;
  }
  env = {};
  EXPECT_EQ(cleanup::Clean(ctx, {"user-temp"}, true)[0].deleted, 1);
}

TEST_F(CleanupTest, ScanSortsLargestFirstAndReportsWhatIsUnavailable) {
  File("temp/big", 300, 48);
  env = {{"LOCALAPPDATA", dir.At("local")}};
  File("local/CrashDumps/a.dmp", 200, 1);
  bin.size = 200;
  bin.items = 4;
  auto reports = cleanup::Scan(ctx, false);
  std::vector<std::string> order;
  for (const auto& r : reports) order.push_back(r.id);
  EXPECT_EQ(order, (std::vector<std::string>{"user-temp", "crash-dumps", "recycle-bin", "windows-temp", "wu-cache",
                                             "chrome-cache", "edge-cache", "firefox-cache", "shader-cache",
                                             "error-reports", "delivery-optimization"}));
  EXPECT_EQ(Report(reports, "recycle-bin").files, 4);
  for (const char* id : {"windows-temp", "wu-cache", "error-reports", "delivery-optimization"}) {
    const auto& r = Report(reports, id);
    EXPECT_FALSE(r.available) << id;
    EXPECT_TRUE(r.requires_admin) << id;
    EXPECT_EQ(r.error, "needs admin rights") << id;
  }
  EXPECT_EQ(
      cleanup::ToJson(reports[0]).dump(),
      R"({"id":"user-temp","name":"Your temp files","description":"Leftovers from installers and apps in %TEMP%. )"
      R"(Files from the last 24 hours are kept.","requiresAdmin":false,"available":true,"bytes":300,"files":1})");
  EXPECT_EQ(cleanup::ToJson(Report(reports, "wu-cache")).dump(),
            R"({"id":"wu-cache","name":"Windows Update downloads","description":"Update packages that are already )"
            R"(installed. Windows re-downloads anything it still needs.","requiresAdmin":true,"available":false,)"
            R"("bytes":0,"files":0,"error":"needs admin rights"})");

  // A failed Recycle Bin query is carried in its report; the target stays available.
  bin.query_hr = 0x80004005;
  auto again = cleanup::Scan(ctx, true);
  const auto& failed = Report(again, "recycle-bin");
  EXPECT_TRUE(failed.available);
  EXPECT_EQ(failed.error, "SHQueryRecycleBin failed: 0x80004005");
}

TEST_F(CleanupTest, CleanKeepsCatalogueOrderCountsEachTargetOnceAndIgnoresUnknownIds) {
  auto results = cleanup::Clean(ctx, {"crash-dumps", "thumbnails", "user-temp", "crash-dumps"}, false);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].id, "user-temp");
  EXPECT_EQ(results[1].id, "crash-dumps");
  EXPECT_EQ(cleanup::ToJson(results).dump(), R"([{"id":"user-temp","freedBytes":0,"deleted":0,"skipped":0},)"
                                             R"({"id":"crash-dumps","freedBytes":0,"deleted":0,"skipped":0}])");

  EXPECT_TRUE(cleanup::ToJson(cleanup::Clean(ctx, {"thumbnails"}, true)).is_null());
  EXPECT_TRUE(cleanup::ToJson(cleanup::Clean(ctx, {}, true)).is_null());

  env = {{"SystemRoot", dir.At("win")}};
  File("win/Temp/old.log", 5, 48);
  auto refused = cleanup::Clean(ctx, {"windows-temp"}, false);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].error, "needs admin rights");
  EXPECT_TRUE(There("win/Temp/old.log"));
  EXPECT_EQ(cleanup::ToJson(refused).dump(),
            R"([{"id":"windows-temp","freedBytes":0,"deleted":0,"skipped":0,"error":"needs admin rights"}])");
}

TEST_F(CleanupTest, PendingRestartBlocksWindowsUpdateDownloads) {
  env = {{"SystemRoot", dir.At("win")}};
  File("win/SoftwareDistribution/Download/kb.cab", 70, 48);
  File("win/Temp/old.log", 5, 48);
  for (const char* key : {kRebootRequired, kRebootPendingKey}) {
    fakes::FakeRegistry reg;
    reg.AddKey(reg::Root::LocalMachine, key);
    ctx.sys.registry = &reg;
    auto reports = cleanup::Scan(ctx, true);
    const auto& wu = Report(reports, "wu-cache");
    EXPECT_FALSE(wu.available);
    EXPECT_EQ(wu.error, "Windows is waiting for a restart to finish updating. Restart first, then clean this");
    EXPECT_EQ(wu.bytes, 0u);
    EXPECT_EQ(Report(reports, "windows-temp").bytes, 5u);  // only that target is guarded
    auto results = cleanup::Clean(ctx, {"wu-cache"}, true);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, wu.error);
    EXPECT_EQ(results[0].deleted, 0);
    EXPECT_TRUE(There("win/SoftwareDistribution/Download/kb.cab"));
  }
  ctx.sys.registry = &registry;  // no key: no restart pending
  EXPECT_EQ(Report(cleanup::Scan(ctx, true), "wu-cache").bytes, 70u);
  EXPECT_EQ(cleanup::Clean(ctx, {"wu-cache"}, true)[0].freed_bytes, 70u);
  EXPECT_FALSE(There("win/SoftwareDistribution/Download/kb.cab"));
}

TEST(CleanupRules, RebootPendingAsksForTheTwoKeys) {
  fakes::FakeRegistry none;
  EXPECT_FALSE(cleanup::RebootPending(none));
  EXPECT_EQ(none.Opens(), (std::vector<std::string>{std::string("HKLM|") + kRebootRequired + "|1",
                                                    std::string("HKLM|") + kRebootPendingKey + "|1"}));
  for (const char* key : {kRebootRequired, kRebootPendingKey}) {
    fakes::FakeRegistry r;
    r.AddKey(reg::Root::LocalMachine, key);
    EXPECT_TRUE(cleanup::RebootPending(r)) << key;
    fakes::FakeRegistry user;
    user.AddKey(reg::Root::CurrentUser, key);
    EXPECT_FALSE(cleanup::RebootPending(user)) << key;
  }
  fakes::FakeRegistry denied;
  denied.AddKey(reg::Root::LocalMachine, kRebootRequired);
  denied.Deny(reg::Root::LocalMachine, kRebootRequired);
  EXPECT_FALSE(cleanup::RebootPending(denied));
}

TEST(CleanupRules, RecycleBinCalls) {
  FakeBin bin;
  bin.size = 1234;
  bin.items = 3;
  auto q = cleanup::QueryRecycleBin(bin);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->bytes, 1234u);
  EXPECT_EQ(q->files, 3);
  EXPECT_EQ(bin.seen_cb, 24u);

  struct Case {
    std::uint32_t empty_hr;
    const char* error;  // nullptr: success with the size before emptying
  } cases[] = {
      {0, nullptr},
      {0x8000FFFF, nullptr},  // E_UNEXPECTED
      {0x80070005, "SHEmptyRecycleBin failed: 0x80070005"},
      {0x8000000A, "SHEmptyRecycleBin failed: 0x8000000A"},
  };
  for (const auto& c : cases) {
    bin.empty_hr = c.empty_hr;
    bin.empties = 0;
    auto r = cleanup::EmptyRecycleBin(bin);
    EXPECT_EQ(bin.empties, 1);
    EXPECT_EQ(bin.seen_flags, 7u);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->bytes, 1234u);
      EXPECT_EQ(r->files, 3);
    }
  }

  // A failed query empties nothing.
  bin.query_hr = 0x80004005;
  bin.empties = 0;
  auto failed = cleanup::EmptyRecycleBin(bin);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "SHQueryRecycleBin failed: 0x80004005");
  EXPECT_EQ(bin.empties, 0);
}

TEST_F(CleanupTest, AnEmptyRecycleBinCallsNothing) {
  auto results = cleanup::Clean(ctx, {"recycle-bin"}, false);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(cleanup::ToJson(results[0]).dump(), R"({"id":"recycle-bin","freedBytes":0,"deleted":0,"skipped":0})");
  EXPECT_EQ(bin.queries, 1);
  EXPECT_EQ(bin.empties, 0);

  bin.size = 90;
  bin.items = 2;
  results = cleanup::Clean(ctx, {"recycle-bin"}, false);
  EXPECT_EQ(results[0].freed_bytes, 90u);
  EXPECT_EQ(results[0].deleted, 2);
  EXPECT_EQ(bin.empties, 1);
}

}  // namespace
}  // namespace vk
