// Cleanup on the real Windows file system and shell, under Wine or Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/windows/win.h"

#include "support/dir_link.h"
#include "support/file_times.h"
#include "support/tempdir.h"

namespace vk {
namespace {

std::vector<std::string> RootsOf(cleanup::Context& ctx, std::string_view id) {
  for (auto& t : cleanup::Targets(ctx))
    if (t.id == id) return t.roots ? t.roots() : std::vector<std::string>{};
  ADD_FAILURE() << id;
  return {};
}

TEST(WinCleanup, JunctionInsideACacheIsNotFollowed) {
  test::TempDir d;
  d.Write("precious/family.jpg", std::string(1000, 'p'));
  d.Write("local/CrashDumps/app.dmp", std::string(7, 'x'));
  if (!test::MakeDirLink(d.At("precious"), d.At("local/CrashDumps/junction")))
    GTEST_SKIP() << "no junctions here: " << GetLastError();
  ASSERT_EQ(*NativeFiles().ReadFile(d.At("local/CrashDumps/junction/family.jpg")), std::string(1000, 'p'));
  auto info = NativeFiles().Lstat(d.At("local/CrashDumps/junction"));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->link);
  EXPECT_FALSE(info->dir);
  EXPECT_FALSE(NativeFiles().Hold(d.At("local/CrashDumps/junction")));

  fakes::FakeEnv env{{"LOCALAPPDATA", d.At("local")}};
  fakes::FakeClock clock;
  clock.t = test::RealNow();
  Sys sys;
  sys.env = &env;
  sys.clock = &clock;
  sys.files = &NativeFiles();
  cleanup::Context ctx{sys, nullptr, [] { return std::string(); }};
  auto results = cleanup::Clean(ctx, {"crash-dumps"}, false);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].freed_bytes, 7u);
  EXPECT_EQ(results[0].deleted, 1);
  EXPECT_TRUE(Exists(NativeFiles(), d.At("precious/family.jpg")));
  auto still = NativeFiles().Lstat(d.At("local/CrashDumps/junction"));
  EXPECT_TRUE(still && still->link);
}

TEST(WinCleanup, RootsFollowTheWindowsPathRules) {
  fakes::FakeEnv env{{"LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local"}};
  fakes::FakeClock clock;
  Sys sys;
  sys.env = &env;
  sys.clock = &clock;
  sys.files = &NativeFiles();
  std::string temp = "C:\\Users\\ann\\AppData\\Local\\Temp\\";
  cleanup::Context ctx{sys, nullptr, [&] { return temp; }};

  EXPECT_EQ(RootsOf(ctx, "user-temp"), std::vector<std::string>{"C:\\Users\\ann\\AppData\\Local\\Temp"});
  EXPECT_EQ(RootsOf(ctx, "windows-temp"), std::vector<std::string>{"C:\\Windows\\Temp"});
  EXPECT_EQ(RootsOf(ctx, "wu-cache"), std::vector<std::string>{"C:\\Windows\\SoftwareDistribution\\Download"});
  EXPECT_EQ(
      RootsOf(ctx, "delivery-optimization"),
      std::vector<std::string>{"C:\\Windows\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\"
                               "DeliveryOptimization\\Cache"});
  EXPECT_EQ(RootsOf(ctx, "error-reports"), (std::vector<std::string>{
                                               "C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportQueue",
                                               "C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportArchive",
                                               "C:\\Users\\ann\\AppData\\Local\\Microsoft\\Windows\\WER\\ReportQueue",
                                               "C:\\Users\\ann\\AppData\\Local\\Microsoft\\Windows\\WER\\ReportArchive",
                                           }));
  EXPECT_EQ(RootsOf(ctx, "shader-cache"), (std::vector<std::string>{
                                              "C:\\Users\\ann\\AppData\\Local\\D3DSCache",
                                              "C:\\Users\\ann\\AppData\\Local\\NVIDIA\\DXCache",
                                              "C:\\Users\\ann\\AppData\\Local\\NVIDIA\\GLCache",
                                              "C:\\Users\\ann\\AppData\\Local\\AMD\\DxCache",
                                              "C:\\Users\\ann\\AppData\\Local\\AMD\\GLCache",
                                          }));
  EXPECT_EQ(RootsOf(ctx, "crash-dumps"), std::vector<std::string>{"C:\\Users\\ann\\AppData\\Local\\CrashDumps"});

  env = {{"SystemRoot", "D:\\WIN"}, {"ProgramData", "D:\\PD\\"}, {"LOCALAPPDATA", ""}};
  temp = "C:\\";
  EXPECT_EQ(RootsOf(ctx, "user-temp"), std::vector<std::string>{"C:\\"});  // kept as a root, refused by the walk
  EXPECT_EQ(RootsOf(ctx, "windows-temp"), std::vector<std::string>{"D:\\WIN\\Temp"});
  EXPECT_EQ(RootsOf(ctx, "error-reports"),
            (std::vector<std::string>{"D:\\PD\\Microsoft\\Windows\\WER\\ReportQueue",
                                      "D:\\PD\\Microsoft\\Windows\\WER\\ReportArchive"}));
  for (const char* id : {"chrome-cache", "edge-cache", "firefox-cache", "shader-cache", "crash-dumps"})
    EXPECT_TRUE(RootsOf(ctx, id).empty()) << id;
  env = {{"LOCALAPPDATA", "C:relative"}};
  EXPECT_TRUE(RootsOf(ctx, "crash-dumps").empty());
}

TEST(WinCleanup, FileHeldOpenIsCountedButSkipped) {
  test::TempDir d;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  clock.t = test::RealNow();
  fakes::FakeRegistry registry;
  Sys sys;
  sys.env = &env;
  sys.clock = &clock;
  sys.files = &NativeFiles();
  sys.registry = &registry;
  std::string temp = d.At("temp");
  cleanup::Context ctx{sys, nullptr, [&] { return temp; }};
  d.Write("temp/busy.tmp", std::string(400, 'b'));
  d.Write("temp/free.tmp", std::string(60, 'f'));
  test::SetAge(d.At("temp/busy.tmp"), clock.t, 48);
  test::SetAge(d.At("temp/free.tmp"), clock.t, 48);

  // Another program has the file open and does not share deletion.
  Handle busy(CreateFileW(Widen(d.At("temp/busy.tmp")).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(busy);

  auto reports = cleanup::Scan(ctx, false);
  auto user = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.id == "user-temp"; });
  ASSERT_NE(user, reports.end());
  EXPECT_EQ(user->bytes, 460u);
  EXPECT_EQ(user->files, 2);

  auto results = cleanup::Clean(ctx, {"user-temp"}, false);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].freed_bytes, 60u);
  EXPECT_EQ(results[0].deleted, 1);
  EXPECT_EQ(results[0].skipped, 1);
  EXPECT_TRUE(results[0].error.empty());
  EXPECT_TRUE(Exists(NativeFiles(), d.At("temp/busy.tmp")));
  EXPECT_FALSE(Exists(NativeFiles(), d.At("temp/free.tmp")));
}

TEST(WinCleanup, HeldFolderCannotBeMovedAway) {
  test::TempDir d;
  d.Write("cache/f.tmp", "x");
  std::wstring from = Widen(d.At("cache")), to = Widen(d.At("moved"));
  {
    auto held = NativeFiles().Hold(d.At("cache"));
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_FALSE(MoveFileExW(from.c_str(), to.c_str(), 0));
    EXPECT_TRUE(NativeFiles().Remove(d.At("cache/f.tmp")));
  }
  EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), 0));
}

TEST(WinCleanup, TemporaryFolderOfTheSystem) {
  std::string raw = cleanup::TempPath(NativeEnv());
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw.back(), '\\');
  std::string t = cleanup::TrimTemp(raw);
  EXPECT_TRUE(winpath::IsAbs(t)) << t;
  EXPECT_NE(t.back(), '\\');
  auto info = NativeFiles().Lstat(t);
  ASSERT_TRUE(info) << t;
  EXPECT_TRUE(info->dir);
}

TEST(WinCleanup, RecycleBinLookupIsSafeForConcurrentFirstUse) {
  std::vector<std::string> answers(8);
  {
    std::vector<std::jthread> workers;
    for (auto& a : answers)
      workers.emplace_back([&a] {
        auto q = cleanup::QueryRecycleBin(NativeRecycleBin());
        a = q ? Strf("%llu bytes, %lld items", static_cast<unsigned long long>(q->bytes),
                     static_cast<long long>(q->files))
              : q.error().message;
      });
  }
  for (const auto& a : answers) EXPECT_EQ(a, answers[0]);
  // Either an answer or the call's HRESULT in eight upper-case hex digits (Wine answers E_FAIL).
  EXPECT_TRUE(
      std::regex_match(answers[0], std::regex(R"(\d+ bytes, \d+ items|SHQueryRecycleBin failed: 0x[0-9A-F]{8})")))
      << answers[0];
}

}  // namespace
}  // namespace vk
