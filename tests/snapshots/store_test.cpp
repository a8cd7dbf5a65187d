// The snapshots folder on the real file system: saved whole, listed newest
// first with a damaged file's reason, ids that never leave the folder, what
// is kept, and when an automatic snapshot is due.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "appdir/appdir.h"
#include "platform/native.h"
#include "snapshots/build.h"
#include "snapshots/snapshots.h"
#include "support/tempdir.h"

namespace vk::snapshots {
namespace {

using test::Build;
using test::Lines;

constexpr std::int64_t kDay = 86'400;
constexpr std::uint64_t kMB = 1 << 20;

struct SnapshotStore : ::testing::Test {
  test::TempDir dir;
  const std::string folder = dir.At("snapshots");
  Store store{NativeFiles(), folder};

  std::string X() const { return test::PaperFolder(); }
  std::string Y() const { return test::PaperFolder() + "2"; }

  Info Saved(std::int64_t taken, bool automatic, const std::string& path) {
    auto info = store.Save(Build({{"a", 10}}, taken, automatic, path));
    EXPECT_TRUE(info) << info.error().message;
    return info ? *info : Info{};
  }
  // A snapshot's file of `bytes` bytes (most of them a hole): its heading is
  // whole, so the store can tell its kind and age.
  void Plant(const std::string& id, std::int64_t taken, bool automatic, std::uint64_t bytes) {
    const std::string rel = "snapshots/" + id + ".snap";
    dir.Write(rel, Encode(Build({{"a", 10}}, taken, automatic, X())));
    std::filesystem::resize_file(dir.At(rel), bytes);
  }
  // The ids of the files that have a heading, newest first.
  std::vector<std::string> Kept() const {
    std::vector<std::string> out;
    for (const Heading& h : store.Headings()) out.push_back(h.id);
    return out;
  }
  std::set<std::string> Names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(SnapshotStore, SavedWholeListedNewestFirstLoadedAndDeleted) {
  EXPECT_TRUE(ToJson(store.List()).is_null());
  const Snapshot first = Build({{"a/b", 10, 4096, 2}, {"c", 5, 4096, 1}}, 1'700'000'000, false);
  const Snapshot second = Build({{"a/b", 12, 4096, 3}}, 1'700'000'000 + kDay, true);
  auto one = store.Save(first);
  auto two = store.Save(second);
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(ValidId(one->id)) << one->id;
  EXPECT_NE(one->id, two->id);
  EXPECT_EQ(one->path, X());
  EXPECT_EQ(one->taken, first.taken);
  EXPECT_EQ(one->total, 15u);
  EXPECT_EQ(one->files, 3);
  EXPECT_EQ(one->allocated, 8192u);
  EXPECT_FALSE(one->automatic);
  // One file each, whole: nothing half-written is left beside them.
  EXPECT_EQ(Names(), (std::set<std::string>{one->id + ".snap", two->id + ".snap"}));

  const std::vector<Info> listed = store.List();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, two->id);
  EXPECT_EQ(listed[1].id, one->id);
  EXPECT_EQ(ToJson(listed[1]), ToJson(*one));

  auto loaded = store.Load(one->id);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->id, one->id);
  EXPECT_EQ(loaded->taken, first.taken);
  EXPECT_EQ(Lines(*loaded), Lines(first));

  ASSERT_TRUE(store.Delete(one->id));
  ASSERT_EQ(store.List().size(), 1u);
  for (auto failed : {store.Load(one->id).error(), store.Delete(one->id).error()})
    EXPECT_EQ(failed.message, kNoSuchSnapshot);
}

TEST_F(SnapshotStore, TwoOfOneFolderAtOneTimeGetTwoIds) {
  const std::string a = Saved(1'700'000'000, false, X()).id;
  const std::string b = Saved(1'700'000'000, false, X()).id;
  EXPECT_NE(a, b);
  EXPECT_TRUE(ValidId(b)) << b;
  EXPECT_EQ(store.List().size(), 2u);
}

TEST_F(SnapshotStore, AnIdNeverReachesOutsideTheFolder) {
  Saved(1'700'000'000, false, X());
  // Snapshot files beside the folder and above it, that a path-like id could name.
  const std::string planted = Encode(Build({{"a", 1}}));
  dir.Write("outside.snap", planted);
  dir.Write("snapshots/inner/1.snap", planted);
  for (const char* id :
       {"../outside", "..\\outside", "inner/1", "inner\\1", "", "..", "/outside", "C:\\outside", "1.snap", "INNER"}) {
    SCOPED_TRACE(id);
    auto loaded = store.Load(id);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, kBadId);
    auto deleted = store.Delete(id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message, kBadId);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.At("outside.snap")));
  EXPECT_TRUE(std::filesystem::exists(dir.At("snapshots/inner/1.snap")));
  // Nor is anything but a snapshot's own file listed.
  dir.Write("snapshots/notes.txt", planted);
  dir.Write("snapshots/UPPER.snap", planted);
  dir.Write("snapshots/7.snap.tmp", planted);
  EXPECT_EQ(store.List().size(), 1u);
}

TEST_F(SnapshotStore, ADamagedFileIsListedWithWhyAndRefusedByName) {
  const Info good = Saved(1'700'000'000, false, X());
  const std::string whole = Encode(Build({{"a", 10}}));
  dir.Write("snapshots/5-dead.snap", "not a snapshot at all");
  dir.Write("snapshots/6-cafe.snap", whole.substr(0, whole.size() - 2));
  const std::vector<Info> listed = store.List();
  ASSERT_EQ(listed.size(), 3u);
  std::map<std::string, std::string> why;
  for (const Info& i : listed) why[i.id] = i.error;
  EXPECT_EQ(why, (std::map<std::string, std::string>{{good.id, ""},
                                                     {"5-dead", "it is not a snapshot file"},
                                                     {"6-cafe", "it is damaged (its checksum does not match)"}}));
  for (const Info& i : listed) EXPECT_EQ(ToJson(i).contains("error"), !i.error.empty()) << i.id;

  auto dead = store.Load("5-dead");
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error().message, "snapshot 5-dead cannot be read: it is not a snapshot file");
  auto cut = store.Load("6-cafe");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "snapshot 6-cafe cannot be read: it is damaged (its checksum does not match)");
  EXPECT_TRUE(store.Load(good.id));
  // A damaged file can still go.
  EXPECT_TRUE(store.Delete("5-dead"));
}

TEST_F(SnapshotStore, WithoutAKnownSettingsFolderNothingIsWritten) {
  Store nowhere(NativeFiles(), "snapshots");
  auto saved = nowhere.Save(Build({{"a", 1}}));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, appdir::kNothingSaved);
  EXPECT_TRUE(nowhere.List().empty());
  EXPECT_FALSE(nowhere.Load("1"));
  EXPECT_FALSE(std::filesystem::exists("snapshots"));
}

TEST_F(SnapshotStore, TheLastTwelveAutomaticOfEachFolderAreKept) {
  const std::int64_t t0 = 1'700'000'000;
  const std::string by_hand = Saved(t0 - kDay, false, X()).id;
  std::vector<std::string> x;
  for (int day = 0; day < 14; ++day) x.push_back(Saved(t0 + day * kDay, true, X()).id);
  std::vector<std::string> y;
  for (int day = 0; day < 2; ++day) y.push_back(Saved(t0 + day * kDay + 60, true, Y()).id);

  std::set<std::string> want(x.begin() + 2, x.end());
  want.insert(y.begin(), y.end());
  want.insert(by_hand);
  const std::vector<std::string> kept = Kept();
  EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), want);
}

TEST_F(SnapshotStore, PastFiftyMegabytesTheOldestAutomaticGoFirst) {
  // Ids as the store names them: the time, then anything.
  const struct {
    const char* name;
    std::vector<std::tuple<const char*, std::int64_t, bool, std::uint64_t>> planted;  // id, time, automatic, bytes
    std::int64_t saved_at;
    bool saved_automatic;
    std::vector<std::string> kept;  // newest first; "new" is the one saved
  } cases[] = {
      {"an automatic one goes before an older one taken by hand",
       {{"1000-a", 1000, false, 20 * kMB}, {"2000-b", 2000, true, 20 * kMB}, {"3000-c", 3000, true, 20 * kMB}},
       4000,
       false,
       {"new", "3000-c", "1000-a"}},
      {"then those taken by hand, oldest first",
       {{"1000-a", 1000, false, 30 * kMB}, {"2000-b", 2000, false, 30 * kMB}, {"3000-c", 3000, true, kMB}},
       4000,
       false,
       {"new", "2000-b"}},
      {"never the one just saved, though it is the oldest automatic",
       {{"5000-a", 5000, true, 30 * kMB}, {"6000-b", 6000, false, 30 * kMB}},
       1000,
       true,
       {"6000-b", "new"}},
      {"within fifty megabytes nothing goes",
       {{"1000-a", 1000, true, 25 * kMB}, {"2000-b", 2000, false, 24 * kMB}},
       4000,
       true,
       {"new", "2000-b", "1000-a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    for (const auto& [id, taken, automatic, bytes] : c.planted) Plant(id, taken, automatic, bytes);
    const std::string saved = Saved(c.saved_at, c.saved_automatic, X()).id;
    std::vector<std::string> kept = Kept();
    std::replace(kept.begin(), kept.end(), saved, std::string("new"));
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(SnapshotStore, AFileWithoutAHeadingCountsButIsNotDeleted) {
  dir.Write("snapshots/1-dead.snap", "damaged");
  std::filesystem::resize_file(dir.At("snapshots/1-dead.snap"), 60 * kMB);
  const std::string saved = Saved(2000, true, X()).id;
  EXPECT_EQ(Names(), (std::set<std::string>{"1-dead.snap", saved + ".snap"}));
}

TEST_F(SnapshotStore, AnAutomaticSnapshotIsDueOnceADay) {
  const std::int64_t t0 = 1'700'000'000;
  auto at = [](std::int64_t seconds) { return Time::FromUnixNanos(seconds * 1'000'000'000); };
  EXPECT_TRUE(store.Due(X(), at(t0)));
  // Taken by hand, or of another folder: it holds nothing back.
  Saved(t0, false, X());
  Saved(t0, true, Y());
  EXPECT_TRUE(store.Due(X(), at(t0 + 60)));
  EXPECT_FALSE(store.Due(Y(), at(t0 + 60)));

  Saved(t0, true, X());
  EXPECT_FALSE(store.Due(X(), at(t0)));
  EXPECT_FALSE(store.Due(X(), at(t0 + kDay - 1)));
  EXPECT_TRUE(store.Due(X(), at(t0 + kDay)));
  // One from a clock that ran ahead does not hold the next back.
  Saved(t0 + 3 * kDay, true, X());
  EXPECT_TRUE(store.Due(X(), at(t0 + kDay)));
  EXPECT_FALSE(store.Due(X(), at(t0 + 3 * kDay + 60)));
}

}  // namespace
}  // namespace vk::snapshots
