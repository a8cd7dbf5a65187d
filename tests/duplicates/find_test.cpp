// The search finds exactly the true copies: a block at each end alone does not
// make two files alike, a file of two names is one file, links are not
// followed, empty files and the programs' folders are left out.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "duplicates/duplicates.h"
#include "duplicates/fixture.h"
#include "fakes/fake_ticker.h"
#include "fakes/forwarding_files.h"
#ifdef _WIN32
#include "base/text.h"
#include "platform/windows/win.h"
#endif

namespace vk {
namespace {

using Paths = std::vector<std::string>;

struct Found {
  std::uint64_t size;
  Paths files;
  friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& o, const Found& f) {
  o << f.size << ":";
  for (const auto& p : f.files) o << " " << p;
  return o;
}

struct FindTest : ::testing::Test, test::DuplicateTree {
  duplicates::Excluded excluded = duplicates::ProgramFolders(sys);
  duplicates::Searching how;

  FindTest() { how.excluded = &excluded; }

  std::vector<Found> Groups(const duplicates::Search& s) {
    std::vector<Found> out;
    for (const auto& g : s.groups) {
      Found f{g.size, {}};
      for (const auto& c : g.files) f.files.push_back(c.path);
      out.push_back(f);
    }
    return out;
  }
  std::string LinkedFirst() { return dir.At(links.hard ? "h/linked-too.bin" : "h/linked.bin"); }
  // The groups the tree holds, largest waste first.
  std::vector<Found> TrueGroups() {
    return {{test::kLarge, {dir.At("a/photo.jpg"), dir.At("b/photo (copy).jpg"), dir.At("c/deep/renamed.bin")}},
            {test::kLinked, {LinkedFirst(), dir.At("i/copy-of-linked.bin")}},
            {18, {dir.At("a/note.txt"), dir.At("b/note.txt")}}};
  }
};

TEST_F(FindTest, FindsExactlyTheTrueCopies) {
  auto s = duplicates::Find(NativeFiles(), dir.Path(), how);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(Groups(*s), TrueGroups());
  EXPECT_EQ(s->wasted_bytes, 2 * test::kLarge + test::kLinked + 18);
  EXPECT_EQ(s->groups[0].wasted, 2 * test::kLarge);
  EXPECT_FALSE(s->partial);
  EXPECT_EQ(s->skipped, 0);
  // Every file but the empty ones and the programs', each once.
  EXPECT_EQ(s->files_scanned, 10);
  // The ends of the 10 files alike in size (the small ones are all end), then
  // whole the 7 still alike that the ends do not cover.
  EXPECT_EQ(s->bytes_read, 8 * 2 * duplicates::kBlock + 2 * 18 + 5 * test::kLarge + 2 * test::kLinked);
}

TEST_F(FindTest, AFileIsListedWithItsTimeOfChange) {
  auto s = duplicates::Find(NativeFiles(), dir.Path(), how);
  ASSERT_TRUE(s) << s.error().message;
  Json j = duplicates::ToJson(*s);
  const Json& copy = j["groups"][0]["files"][0];
  EXPECT_EQ(copy["path"], dir.At("a/photo.jpg"));
  auto listed = NativeFiles().Lstat(dir.At("a/photo.jpg"));
  ASSERT_TRUE(listed);
  EXPECT_EQ(copy["modified"], FormatRfc3339(listed->mtime));
  EXPECT_TRUE(copy["modified"].get<std::string>().ends_with("Z"));
}

TEST_F(FindTest, OptionsLeaveOutSmallAndHiddenFiles) {
  dir.Write("k/.cache/x.bin", test::Bytes(test::kLinked, 'j'));  // in a hidden folder: a third name of j's bytes
  dir.Write("k/.copy.txt", "the same few words");
#ifdef _WIN32
  for (const char* p : {"k/.cache", "k/.copy.txt"})
    ASSERT_TRUE(SetFileAttributesW(Widen(dir.At(p)).c_str(), FILE_ATTRIBUTE_HIDDEN));
#endif
  struct Case {
    duplicates::Options options;
    std::size_t groups;
  };
  const Case cases[] = {
      {{1, true}, 4},    // j's bytes under a hidden name make a group, the note gains a copy
      {{1, false}, 3},   // hidden left out
      {{19, false}, 2},  // the notes are too small
      {{test::kLarge + 1, true}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options.min_size << " " << c.options.include_hidden);
    how.options = c.options;
    auto s = duplicates::Find(NativeFiles(), dir.Path(), how);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->groups.size(), c.groups);
  }
}

TEST_F(FindTest, NothingInAProgramFolderOrBelowOneIsSearched) {
  for (const char* folder : {"Apps/Foo", "ProgramRoot"}) {
    auto s = duplicates::Find(NativeFiles(), dir.At(folder), how);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_TRUE(s->groups.empty()) << folder;
    EXPECT_EQ(s->files_scanned, 0) << folder;
  }
  // Without them excluded, their copies join the first group.
  how.excluded = nullptr;
  auto s = duplicates::Find(NativeFiles(), dir.Path(), how);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->groups[0].files.size(), 5u);
}

TEST_F(FindTest, AFolderThatIsNotThereIsRefusedAsStorageRefusesIt) {
  for (const std::string& p : {dir.At("nowhere"), dir.At("a/photo.jpg"), std::string("relative/folder")}) {
    auto s = duplicates::Find(NativeFiles(), p, how);
    ASSERT_FALSE(s) << p;
    EXPECT_EQ(s.error().message,
              p.starts_with("relative") ? "choose a full folder path" : "that folder isn't available");
  }
}

// A search stopped answers the groups confirmed by then, and says it is partial.
TEST_F(FindTest, AStoppedSearchAnswersWhatItHadConfirmed) {
  fakes::FakeTicker ticker;
  const storage::Ticker now = [&ticker] {
    ticker.Advance(std::chrono::seconds(1));  // every report due
    return ticker.Fn()();
  };
  how.now = &now;
  struct Case {
    std::string_view stop_at;
    std::size_t groups;  // the small notes are settled by their ends before any hashing
  };
  for (const Case c : {Case{"walking", 0}, Case{"comparing", 0}, Case{"hashing", 1}}) {
    SCOPED_TRACE(c.stop_at);
    std::stop_source stop;
    how.stop = stop.get_token();
    how.progress = [&](const duplicates::Progress& p) {
      if (p.phase == c.stop_at) stop.request_stop();
    };
    auto s = duplicates::Find(NativeFiles(), dir.Path(), how);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_TRUE(s->partial);
    ASSERT_EQ(s->groups.size(), c.groups);
    if (c.groups) EXPECT_EQ(s->groups[0].size, 18u);
  }
}

// Reports come at most once per kProgressEvery of the search's clock, the last one "done".
TEST_F(FindTest, ProgressIsReportedAtMostTenTimesASecond) {
  fakes::FakeTicker ticker;
  std::atomic<std::chrono::milliseconds> step{std::chrono::milliseconds(0)};
  std::atomic<int> reads{0};
  // A report goes out on the thread that read the clock for it, so this is the time it was sent at.
  static thread_local std::int64_t last_read = 0;
  const storage::Ticker now = [&] {
    ++reads;
    last_read = ticker.ns += step.load().count() * 1'000'000;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(last_read));
  };
  how.now = &now;
  std::mutex mu;
  std::vector<std::pair<std::string, std::int64_t>> seen;  // phase, clock in ns
  how.progress = [&](const duplicates::Progress& p) {
    std::lock_guard lock(mu);
    seen.emplace_back(std::string(p.phase), last_read);
  };
  // A clock that stands still: the first report and the last only.
  ASSERT_TRUE(duplicates::Find(NativeFiles(), dir.Path(), how));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, "walking");
  EXPECT_EQ(seen[1].first, "done");

  // 30 ms a look: some looks report, never two within 100 ms.
  seen.clear();
  reads = 0;
  step = std::chrono::milliseconds(30);
  ASSERT_TRUE(duplicates::Find(NativeFiles(), dir.Path(), how));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_LT(static_cast<int>(seen.size()), reads.load());
  EXPECT_EQ(seen.back().first, "done");
  for (std::size_t i = 1; i + 1 < seen.size(); ++i)
    EXPECT_GE(seen[i].second - seen[i - 1].second, std::chrono::nanoseconds(duplicates::kProgressEvery).count()) << i;
}

// The sizes come from the drive's table where one serves: nothing is walked,
// and only the files alike are read, through the walker.
TEST_F(FindTest, WithADrivesTableTheSizesComeFromItAndNothingIsWalked) {
  struct ReadOnlyWalker final : fakes::ForwardingFiles {
    using ForwardingFiles::ForwardingFiles;
    std::atomic<int> listings{0};
    Result<std::vector<FileInfo>> List(const std::string& d) override {
      ++listings;
      return real.List(d);
    }
    Status Walk(const std::string& d, WalkOrder o, const WalkFn& fn) override {
      ++listings;
      return real.Walk(d, o, fn);
    }
  };
  struct Chooser final : storage::FilesChooser {
    std::shared_ptr<Files> table;
    ReadOnlyWalker walker{NativeFiles()};
    std::optional<storage::TableView> TableFor(const std::string&) override { return storage::TableView{table, 2}; }
    Files& Walker() override { return walker; }
  } chooser;
  chooser.table = std::make_shared<fakes::ForwardingFiles>(NativeFiles());
  auto s = duplicates::Find(chooser, dir.Path(), how);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(Groups(*s), TrueGroups());
  EXPECT_EQ(s->skipped, 2);  // the records the table left out
  EXPECT_EQ(chooser.walker.listings, 0);
}

}  // namespace
}  // namespace vk
