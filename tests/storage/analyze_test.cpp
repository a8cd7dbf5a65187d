#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/paths.h"
#include "base/text.h"
#include "fakes/fake_ticker.h"
#include "fakes/faulty_files.h"
#include "fakes/watched_files.h"
#include "platform/native.h"
#include "storage/storage.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using storage::Entry;

Files& Fs() { return NativeFiles(); }

// Symbolic links stand in for junctions; where the system refuses to make one
// the link cases are skipped.
bool MakeDirLink(const std::string& target, const std::string& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}

std::map<std::string, Entry> ByName(const storage::Analysis& r) {
  std::map<std::string, Entry> m;
  for (const auto& e : r.entries) m[e.name] = e;
  return m;
}

TEST(Analyze, RefusesWhatIsNotAFolderPath) {
  test::TempDir d;
  d.Write("file.txt", "x");
  struct Case {
    std::string path;
    const char* error;
  };
  const Case cases[] = {
      {"", "choose a full folder path"},
      {"relative/folder", "choose a full folder path"},
      {"C:", "choose a full folder path"},
      {"C:Users", "choose a full folder path"},
      {d.At("file.txt"), "that folder isn't available"},
      {d.At("missing"), "that folder isn't available"},
      {d.At("missing/deeper"), "that folder isn't available"},
  };
  for (const auto& c : cases) {
    auto r = storage::Analyze(Fs(), c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message, c.error) << c.path;
    auto l = storage::LargestFiles(Fs(), c.path, 50);
    ASSERT_FALSE(l) << c.path;
    EXPECT_EQ(l.error().message, c.error) << c.path;
  }
  // A volume root is a full folder path.
#ifdef _WIN32
  EXPECT_EQ(*storage::ChosenFolder(Fs(), "C:\\"), "C:\\");
#else
  EXPECT_EQ(*storage::ChosenFolder(Fs(), "/"), "/");
#endif
  // The path is cleaned lexically before anything else.
  EXPECT_EQ(*storage::ChosenFolder(Fs(), d.Path() + "/./x/../"), d.Path());
}

TEST(Analyze, EmptyFolderHasNullEntries) {
  test::TempDir d;
  auto r = storage::Analyze(Fs(), d.Path());
  ASSERT_TRUE(r) << r.error().message;
  Json want = {{"path", d.Path()}, {"total", 0},     {"entries", nullptr}, {"partial", false},
               {"skipped", 0},     {"allocated", 0}, {"cloud", 0}};
  EXPECT_EQ(storage::ToJson(*r), want);
}

TEST(Analyze, SizesChildrenLargestFirstWithDescriptions) {
  test::TempDir d;
  d.Write("Downloads/setup.exe", std::string(300, 'x'));
  d.Write("Downloads/old/a.zip", std::string(200, 'x'));
  d.Write("Downloads/old/b.zip", "");
  d.Write("notes.txt", std::string(50, 'x'));
  d.Write("hiberfil.sys", std::string(1000, 'x'));
  ASSERT_TRUE(Fs().MakeDirs(d.At("empty")));

  auto r = storage::Analyze(Fs(), d.Path() + "/");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->path, d.Path());
  EXPECT_EQ(r->total, 1550u);
  EXPECT_FALSE(r->partial);
  EXPECT_EQ(r->skipped, 0);
  ASSERT_EQ(r->entries.size(), 4u);
  std::vector<std::string> order;
  for (const auto& e : r->entries) order.push_back(e.name);
  EXPECT_EQ(order, (std::vector<std::string>{"hiberfil.sys", "Downloads", "notes.txt", "empty"}));

  auto m = ByName(*r);
  EXPECT_EQ(m["Downloads"].size, 500u);
  EXPECT_EQ(m["Downloads"].files, 3);
  EXPECT_TRUE(m["Downloads"].is_dir);
  EXPECT_EQ(m["Downloads"].hint, "Your downloads. Old installers often pile up here.");
  EXPECT_EQ(m["Downloads"].path, d.At("Downloads"));
  EXPECT_EQ(m["notes.txt"].files, 1);
  EXPECT_FALSE(m["notes.txt"].is_dir);
  EXPECT_EQ(m["notes.txt"].hint, "");
  EXPECT_EQ(m["empty"].files, 0);

  Json first = storage::ToJson(r->entries[0]);
  Json want = {{"name", "hiberfil.sys"},
               {"path", d.At("hiberfil.sys")},
               {"size", 1000},
               {"files", 1},
               {"isDir", false},
               {"hint", "Hibernation file. Only needed for hibernate and Fast Startup."},
               {"allocated", first["allocated"]},
               {"cloud", 0}};
  EXPECT_EQ(first.dump(), want.dump());  // keys in this order
  EXPECT_EQ(storage::ToJson(*r).begin().key(), "path");
}

TEST(Analyze, LinksAreLeftOutAndNeverFollowed) {
  test::TempDir d;
  test::TempDir elsewhere;
  elsewhere.Write("huge/big.bin", std::string(4096, 'x'));
  d.Write("real/a.txt", "12345");
  if (!MakeDirLink(elsewhere.At("huge"), d.At("junction"))) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(MakeDirLink(elsewhere.At("huge"), d.At("real/inner")));
  ASSERT_TRUE(MakeDirLink(d.Path(), d.At("real/loop")));  // a loop back to the top

  auto r = storage::Analyze(Fs(), d.Path());
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->entries.size(), 1u);
  EXPECT_EQ(r->entries[0].name, "real");
  EXPECT_EQ(r->entries[0].size, 5u);
  EXPECT_EQ(r->entries[0].files, 1);
  EXPECT_EQ(r->total, 5u);

  // A link chosen as the folder is analysed as its target.
  auto through = storage::Analyze(Fs(), d.At("junction"));
  ASSERT_TRUE(through) << through.error().message;
  ASSERT_EQ(through->entries.size(), 1u);
  EXPECT_EQ(through->entries[0].path, d.At("junction/big.bin"));
  EXPECT_EQ(through->total, 4096u);
}

TEST(Analyze, UnreadableSubFolderIsSkippedAndTheRestCounted) {
  test::TempDir d;
  d.Write("child/a.bin", std::string(10, 'x'));
  d.Write("child/locked/secret.bin", std::string(99, 'x'));
  d.Write("child/open/b.bin", std::string(20, 'x'));
  d.Write("other/c.bin", std::string(30, 'x'));
  fakes::FaultyFiles files(Fs());
  files.fail_reads = {"locked"};

  auto r = storage::Analyze(files, d.Path());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->skipped, 1);
  EXPECT_FALSE(r->partial);
  auto m = ByName(*r);
  EXPECT_EQ(m["child"].size, 30u);
  EXPECT_EQ(m["child"].files, 2);
  EXPECT_EQ(m["other"].size, 30u);
  EXPECT_EQ(r->total, 60u);

  // A listing failure of the chosen folder itself comes back unchanged.
  files.fail_reads = {d.Path()};
  auto failed = storage::Analyze(files, d.Path());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "open " + d.Path() + ": access is denied");
}

TEST(Analyze, AtMostEightMeasurementsAtOnce) {
  test::TempDir d;
  constexpr int kFolders = 20;
  for (int i = 0; i < kFolders; ++i) d.Write(Strf("f%d/x.bin", i), std::string(i + 1, 'x'));

  fakes::WatchedFiles files(Fs());
  std::mutex mu;
  std::condition_variable cv;
  int running = 0, started = 0, most = 0;
  // Each walk waits until eight run, so that a ninth would show.
  files.before_walk = [&](const std::string&) {
    std::unique_lock lock(mu);
    ++running;
    ++started;
    most = std::max(most, running);
    cv.notify_all();
    cv.wait_for(lock, 2s, [&] { return running >= storage::kMaxMeasurements || started == kFolders; });
  };
  files.after_walk = [&](const std::string&) {
    std::lock_guard lock(mu);
    --running;
  };

  auto r = storage::Analyze(files, d.Path());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(started, kFolders);
  EXPECT_EQ(most, storage::kMaxMeasurements);
  ASSERT_EQ(r->entries.size(), static_cast<std::size_t>(kFolders));
  for (const auto& e : r->entries) EXPECT_EQ(e.files, 1) << e.name;
  EXPECT_EQ(r->total, static_cast<std::uint64_t>(kFolders * (kFolders + 1) / 2));
  EXPECT_EQ(r->entries.front().name, "f19");
}

TEST(Analyze, DeadlinePassingMidWalkKeepsTheCountsSoFar) {
  test::TempDir d;
  for (int i = 0; i < 10; ++i) d.Write(Strf("big/f%d", i), std::string(10, 'x'));
  d.Write("top.bin", std::string(7, 'x'));
  fakes::FakeTicker clock;
  fakes::WatchedFiles files(Fs());
  files.on_entry = [&](const FileInfo& e) {
    if (e.name == "f5") clock.Advance(storage::kTimeLimit + 1s);
  };

  auto r = storage::Analyze(files, d.Path(), clock.Fn());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->partial);
  EXPECT_EQ(r->skipped, 0);
  auto m = ByName(*r);
  EXPECT_EQ(m["big"].files, 5);  // f0 to f4
  EXPECT_EQ(m["big"].size, 50u);
  EXPECT_EQ(m["top.bin"].size, 7u);
  EXPECT_EQ(r->total, 57u);
}

TEST(Analyze, FoldersStartedAfterTheDeadlineAreListedEmpty) {
  test::TempDir d;
  d.Write("a/x", "12345");
  d.Write("b/y/z", "123");
  d.Write("c.txt", "12");
  // The first reading sets the deadline; every later one is past it.
  std::atomic<int> reads{0};
  storage::Ticker late = [&] {
    return std::chrono::steady_clock::time_point(reads++ == 0 ? 0s : storage::kTimeLimit + 1s);
  };
  auto r = storage::Analyze(Fs(), d.Path(), late);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->partial);
  auto m = ByName(*r);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m["a"].size, 0u);
  EXPECT_EQ(m["a"].files, 0);
  EXPECT_EQ(m["b"].files, 0);
  EXPECT_EQ(m["c.txt"].size, 2u);
  EXPECT_EQ(r->skipped, 0);
}

TEST(SizeOf, CountsWithinTheLimitOrStopsAtIt) {
  test::TempDir d;
  for (int i = 0; i < 6; ++i) d.Write(Strf("tree/sub%d/f%d", i % 2, i), "1234");
  fakes::FakeTicker clock;
  auto whole = storage::SizeOf(Fs(), d.At("tree"), 25s, clock.Fn());
  EXPECT_EQ(whole.bytes, 24u);
  EXPECT_TRUE(whole.finished);

  fakes::WatchedFiles files(Fs());
  files.on_entry = [&](const FileInfo& e) {
    if (e.name == "sub1") clock.Advance(26s);
  };
  auto cut = storage::SizeOf(files, d.At("tree"), 25s, clock.Fn());
  EXPECT_EQ(cut.bytes, 12u);  // sub0 only: sub1 comes after it in name order
  EXPECT_FALSE(cut.finished);
}

TEST(Measure, StartingPathsOfEveryKind) {
  test::TempDir d;
  d.Write("file.bin", std::string(42, 'x'));
  fakes::FakeTicker clock;
  auto now = clock.Fn();
  storage::Deadline deadline{now() + 1s, &now};
  storage::Ledger<storage::Anywhere> ledger(Fs());
  auto file = storage::MeasureFolder(Fs(), deadline, d.At("file.bin"), ledger, 0);
  EXPECT_EQ(file.counted.size, 42);
  EXPECT_EQ(file.counted.files, 1);
  auto missing = storage::MeasureFolder(Fs(), deadline, d.At("missing"), ledger, 1);
  EXPECT_EQ(missing.counted.size, 0);
  EXPECT_EQ(missing.skipped, 1);
  if (MakeDirLink(d.Path(), d.At("link"))) {
    auto link = storage::MeasureFolder(Fs(), deadline, d.At("link"), ledger, 2);
    EXPECT_EQ(link.counted.size, 0);
    EXPECT_EQ(link.counted.files, 0);
    EXPECT_EQ(link.skipped, 0);
  }
}

TEST(Describe, WellKnownFoldersByTheirLastElements) {
  // Only the last two elements matter, so one spelling serves both systems.
  auto p = [](std::string_view rel) {
#ifdef _WIN32
    std::string s = "C:\\";
#else
    std::string s = "/";
#endif
    s += path::FromSlash(rel);
    return s;
  };
  struct Case {
    std::string path;
    const char* hint;
  };
  const Case cases[] = {
      {p("Users/Ann/AppData/Local"), "App data and caches for this PC. Cleanup clears the safe parts."},
      {p("USERS/ANN/APPDATA/LOCAL"), "App data and caches for this PC. Cleanup clears the safe parts."},
      {p("Users/Ann/AppData/Roaming"), "App settings that follow your account. Leave alone."},
      {p("Users/Ann/appdata/LocalLow"), "Low-privilege app data. Leave alone."},
      {p("Stuff/Local"), ""},
      {p("Stuff/Roaming"), ""},
      {p("Users/Ann/AppData/Local/Packages"), "Microsoft Store app data."},
      {p("Data/Packages"), ""},
      {p("hiberfil.sys"), "Hibernation file. Only needed for hibernate and Fast Startup."},
      {p("Users/Ann/Videos"), "Your own files."},
      {p("users/ann/DESKTOP"), "Your own files."},
      {p("Users/Ann/AppData"), "App settings and caches. Don't delete this folder."},
      {p("Program Files (x86)"), "Installed programs. Use Apps or Move apps to free space."},
      {p("Users/Ann/OneDrive"), "Synced OneDrive files. Use OneDrive's \"Free up space\" to keep them online only."},
      {p("$Recycle.Bin"), "The Recycle Bin. Emptying it (in Cleanup) frees this space."},
      {p("$WINDOWS.~BT"), "Leftover Windows upgrade files. Windows' Disk Cleanup removes them."},
      {p("src/app/node_modules"), "Project dependencies. They come back with npm install."},
      {p("Users/Ann/.cargo"), "Developer tool cache. Downloaded again when needed."},
      {p("var/lib/docker"), "Docker data. Prune unused images inside Docker to free space."},
      {p("Users/Ann/Videos/Holiday"), ""},
      {p(""), ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::Describe(c.path), c.hint) << c.path;
}

}  // namespace
}  // namespace vk
