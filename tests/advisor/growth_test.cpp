// The advisor's folders that grew: read from the stored snapshots of the
// drive's root alone, from one at least a week old to the newest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "advisor/advisor.h"
#include "base/paths.h"
#include "base/text.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "platform/native.h"
#include "snapshots/build.h"
#include "support/tempdir.h"

namespace vk::advisor {
namespace {

constexpr std::uint64_t kGiB = 1'073'741'824;
constexpr double kHour = 1.0 / 24;

struct Growth : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  const std::string settings = dir.At("settings/snapshots");
  snapshots::Store store{NativeFiles(), settings};
  const std::string root = dir.At("C");
  Sources src;
  int measured = 0;

  Growth() {
    src.files = &NativeFiles();
    src.env = &env;
    src.system_drive = "C:";
    src.cleanup_scan = [](bool) { return std::vector<cleanup::TargetReport>{}; };
    src.installs = [] { return vk::Result<std::vector<mover::Install>>(std::vector<mover::Install>{}); };
    src.apps = [] { return std::vector<oldver::App>{}; };
    src.check_dest = [](const std::string&) { return Status{}; };
    src.size_of = [this](const std::string&, std::chrono::nanoseconds) {
      ++measured;
      return storage::Size{};
    };
    src.volume_of = [](const std::string&) { return std::string("C:"); };
    src.snapshots = store;
    src.clock = &clock;
    src.root_of = [this](const std::string& drive) {
      return IEquals(drive, "C:") ? root : IEquals(drive, "D:") ? dir.At("D") : std::string();
    };
  }

  // A snapshot of `folder` (the root of C: unless named) taken `days` before now.
  std::string Snap(double days, const std::vector<test::Row>& rows, const std::string& folder = {}) {
    snapshots::Snapshot s = test::Build(rows, 0, true, folder.empty() ? root : folder);
    s.taken = Time::FromUnixNanos(clock.t.UnixNanos() - static_cast<std::int64_t>(days * 86'400e9));
    auto saved = store.Save(std::move(s));
    EXPECT_TRUE(saved) << saved.error().message;
    return saved ? saved->id : "";
  }
  std::string At(std::string_view rel) const { return path::Join({root, path::FromSlash(rel)}); }
  std::vector<std::string> Told(std::uint64_t drive_size = 0) {
    std::vector<std::string> out;
    for (const Suggestion& s : GrowthSuggestions(src, Options{"C:", {}, false, drive_size}))
      out.push_back(Strf("%s %llu", s.path.c_str(), static_cast<unsigned long long>(s.size)));
    return out;
  }
  std::string Grew(std::string_view rel, std::uint64_t by) const {
    return Strf("%s %llu", At(rel).c_str(), static_cast<unsigned long long>(by));
  }
};

TEST_F(Growth, AFolderThatGrewIsToldWithItsSizesAndDays) {
  // Taken on the 7th at 23:30 UTC, the 8th in the zone of now; now is the 15th.
  snapshots::Snapshot week_old = test::Build({{"Users/ann/Downloads", kGiB}, {"Windows", 20 * kGiB}}, 0, true, root);
  week_old.taken = *ParseRfc3339("2025-12-07T23:30:00Z");
  ASSERT_TRUE(store.Save(week_old));
  Snap(kHour, {{"Users/ann/Downloads", 7 * kGiB}, {"Windows", 20 * kGiB}});
  const auto got = GrowthSuggestions(src, Options{"C:", {}, false, 0});
  ASSERT_EQ(got.size(), 1u);
  const Suggestion& s = got[0];
  const std::string downloads = At("Users/ann/Downloads");
  EXPECT_EQ(s.id, "grew:" + downloads);
  EXPECT_EQ(s.title, downloads + " grew by 6.0 GB since 2025-12-08");
  EXPECT_EQ(s.detail,
            "It took 1.0 GB in the snapshot of 2025-12-08 and 7.0 GB in the latest, of 2025-12-15. Open it in "
            "Storage to see what grew.");
  EXPECT_EQ(s.size, 6 * kGiB);
  EXPECT_EQ(s.action, "review");
  EXPECT_EQ(s.view, "storage");
  EXPECT_EQ(s.path, downloads);
  EXPECT_EQ(s.dest, "");
  EXPECT_EQ(s.safety, "review");
  // From the snapshots alone: nothing was measured.
  EXPECT_EQ(measured, 0);
}

TEST_F(Growth, MoreThanFiveGigabytesOrATenthOfTheDriveSinceAWeek) {
  const struct {
    const char* name;
    std::uint64_t before, after, drive_size;
    double days;
    bool told;
  } cases[] = {
      {"by 5 GiB exactly", kGiB, 6 * kGiB, 0, 8, false},
      {"by a byte more", kGiB, 6 * kGiB + 1, 0, 8, true},
      {"by 5 GiB and a byte on a large drive", kGiB, 6 * kGiB + 1, 1024 * kGiB, 8, true},
      {"by a tenth of the drive exactly", 0, 4 * kGiB, 40 * kGiB, 8, false},
      {"by more than a tenth of the drive", 0, 4 * kGiB + 1, 40 * kGiB, 8, true},
      {"the same, the drive's size unknown", 0, 4 * kGiB + 1, 0, 8, false},
      {"since a week", kGiB, 9 * kGiB, 0, 7, true},
      {"since an hour less than a week", kGiB, 9 * kGiB, 0, 7 - kHour, false},
      {"shrank", 9 * kGiB, kGiB, 0, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(settings);
    Snap(c.days, {{"Data", c.before}});
    Snap(kHour, {{"Data", c.after}});
    const std::vector<std::string> want =
        c.told ? std::vector{Grew("Data", c.after - c.before)} : std::vector<std::string>{};
    EXPECT_EQ(Told(c.drive_size), want);
  }
}

TEST_F(Growth, TheFolderInsideIsToldAndAtMostThree) {
  Snap(10, {{"Users/ann/Downloads", kGiB}, {"Users/bob/Videos", kGiB}, {"Users/cat/a", kGiB}, {"Users/cat/b", kGiB}});
  // Whatever came between does not count: from the newest a week old to the newest.
  Snap(8, {{"Users/ann/Downloads", kGiB}, {"Users/bob/Videos", kGiB}, {"Users/cat/a", kGiB}, {"Users/cat/b", kGiB}});
  Snap(3, {{"Users/ann/Downloads", 99 * kGiB}});
  // Downloads and Videos grew past the mark; in cat, neither a nor b did, but cat did.
  Snap(kHour, {{"Users/ann/Downloads", 8 * kGiB},
               {"Users/bob/Videos", 7 * kGiB},
               {"Users/cat/a", 4 * kGiB},
               {"Users/cat/b", 4 * kGiB}});
  EXPECT_EQ(Told(), (std::vector<std::string>{Grew("Users/ann/Downloads", 7 * kGiB), Grew("Users/bob/Videos", 6 * kGiB),
                                              Grew("Users/cat", 6 * kGiB)}));

  Snap(kHour / 2, {{"Users/ann/Downloads", 8 * kGiB},
                   {"Users/bob/Videos", 7 * kGiB},
                   {"Users/cat/a", 4 * kGiB},
                   {"Users/cat/b", 4 * kGiB},
                   {"Users/dan/x", 9 * kGiB}});
  EXPECT_EQ(Told(), (std::vector<std::string>{Grew("Users/dan/x", 9 * kGiB), Grew("Users/ann/Downloads", 7 * kGiB),
                                              Grew("Users/bob/Videos", 6 * kGiB)}));
  // Grown in no folder below it, the drive's root itself is told.
  std::filesystem::remove_all(settings);
  std::vector<test::Row> small, grown;
  for (int i = 0; i < 10; ++i) {
    small.push_back({Strf("f%d", i), kGiB});
    grown.push_back({Strf("f%d", i), 2 * kGiB});
  }
  Snap(8, small);
  Snap(kHour, grown);
  EXPECT_EQ(Told(),
            (std::vector<std::string>{Strf("%s %llu", root.c_str(), static_cast<unsigned long long>(10 * kGiB))}));
}

TEST_F(Growth, OnlyReadableSnapshotsOfTheDrivesRoot) {
  Snap(8, {{"Data", kGiB}});
  // Of a folder that is not the root, and of another drive: no part of C:'s growth.
  Snap(kHour, {{"Data", 90 * kGiB}}, At("Users"));
  Snap(kHour, {{"Data", 90 * kGiB}}, dir.At("D"));
  EXPECT_TRUE(Told().empty());
  // The newest of the root damaged: the newest that reads stands in for it.
  Snap(2, {{"Data", 8 * kGiB}});
  const std::string newest = Snap(kHour, {{"Data", 50 * kGiB}});
  const std::string file = path::Join({settings, newest + ".snap"});
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
  EXPECT_EQ(Told(), (std::vector<std::string>{Grew("Data", 7 * kGiB)}));
  // No drive root, no clock, no snapshots: nothing.
  EXPECT_TRUE(GrowthSuggestions(src, Options{"E:", {}, false, 0}).empty());
  Sources without = src;
  without.snapshots.reset();
  EXPECT_TRUE(GrowthSuggestions(without, Options{"C:", {}, false, 0}).empty());
}

TEST_F(Growth, TheAdvisorAnswersItBesideTheOthers) {
  Snap(8, {{"Data", kGiB}});
  Snap(kHour, {{"Data", 12 * kGiB}});
  src.cleanup_scan = [](bool) {
    cleanup::TargetReport r;
    r.id = "user-temp";
    r.name = "Your temp files";
    r.bytes = 20 * kGiB;
    r.available = true;
    return std::vector<cleanup::TargetReport>{r};
  };
  std::vector<std::string> ids;
  for (const Suggestion& s : Suggest(src, Options{"C:", {}, false, 0})) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cleanup", "grew:" + At("Data")}));
}

}  // namespace
}  // namespace vk::advisor
