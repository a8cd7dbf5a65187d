#include <gtest/gtest.h>

#include <filesystem>
#include <set>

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

Files& Fs() { return NativeFiles(); }

std::vector<std::uint64_t> Sizes(const std::vector<storage::Entry>& files) {
  std::vector<std::uint64_t> out;
  for (const auto& e : files) out.push_back(e.size);
  return out;
}

// Writes files whose name order is the order given, with the given sizes.
void WriteInOrder(const test::TempDir& d, const std::vector<int>& sizes) {
  std::string name = "fa";
  for (int size : sizes) {
    d.Write(name, std::string(static_cast<std::size_t>(size), 'x'));
    ++name.back();
  }
}

TEST(LargestFiles, KeepsTheLargestAndTheFirstFoundOfEqualSize) {
  struct Case {
    std::vector<int> found;  // sizes in the order the walk meets them
    std::int64_t n;
    std::vector<std::uint64_t> want;
  };
  const Case cases[] = {
      {{5, 9, 7, 9, 1}, 3, {9, 9, 7}},
      {{1, 2, 3}, 5, {3, 2, 1}},
      {{3, 1, 2}, 1, {3}},
  };
  for (const auto& c : cases) {
    test::TempDir d;
    WriteInOrder(d, c.found);
    auto r = storage::LargestFiles(Fs(), d.Path(), c.n);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(Sizes(r->files), c.want);
    EXPECT_FALSE(r->partial);
  }

  test::TempDir d;
  WriteInOrder(d, {4, 4, 4});
  auto r = storage::LargestFiles(Fs(), d.Path(), 2);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->files.size(), 2u);
  std::set<std::string> names = {r->files[0].name, r->files[1].name};
  EXPECT_EQ(names, (std::set<std::string>{"fa", "fb"}));
}

TEST(LargestFiles, WholeTreeLargestFirstAndNOfZeroKeepsFifty) {
  test::TempDir d;
  for (int i = 1; i <= 10; ++i) d.Write(Strf("a/b%d/file%d", i % 3, i), std::string(i * 10, 'x'));
  auto r = storage::LargestFiles(Fs(), d.Path(), 50);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Sizes(r->files), (std::vector<std::uint64_t>{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
  const auto& top = r->files[0];
  EXPECT_EQ(top.name, "file10");
  EXPECT_EQ(top.path, d.At("a/b1/file10"));
  EXPECT_EQ(top.files, 1);
  EXPECT_FALSE(top.is_dir);
  EXPECT_EQ(top.hint, "");

  for (int i = 11; i <= 60; ++i) d.Write(Strf("c/file%d", i), std::string(i * 10, 'x'));
  for (std::int64_t n : {0, -1}) {
    auto all = storage::LargestFiles(Fs(), d.Path(), n);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->files.size(), 50u) << n;
    EXPECT_EQ(all->files.front().size, 600u);
    EXPECT_EQ(all->files.back().size, 110u);
  }
}

TEST(LargestFiles, EmptyFolderGivesAnEmptyList) {
  test::TempDir d;
  ASSERT_TRUE(Fs().MakeDirs(d.At("only/folders")));
  auto r = storage::LargestFiles(Fs(), d.Path(), 50);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->files.empty());
  EXPECT_FALSE(r->partial);
  EXPECT_EQ(storage::ToJson(*r).dump(), R"({"files":[],"partial":false})");
}

TEST(LargestFiles, LinksBelowAddNothing) {
  test::TempDir d;
  test::TempDir elsewhere;
  elsewhere.Write("huge.iso", std::string(5000, 'x'));
  d.Write("small.txt", "abc");
  std::error_code ec;
  std::filesystem::create_directory_symlink(elsewhere.Path(), d.At("junction"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here";
  std::filesystem::create_symlink(elsewhere.At("huge.iso"), d.At("huge-link.iso"), ec);
  ASSERT_FALSE(ec);

  auto r = storage::LargestFiles(Fs(), d.Path(), 50);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->files.size(), 1u);
  EXPECT_EQ(r->files[0].name, "small.txt");

  // The chosen folder itself may be a link: its target is searched.
  auto through = storage::LargestFiles(Fs(), d.At("junction"), 50);
  ASSERT_TRUE(through);
  ASSERT_EQ(through->files.size(), 1u);
  EXPECT_EQ(through->files[0].path, d.At("junction/huge.iso"));
}

TEST(LargestFiles, UnreadablePlacesArePassedOver) {
  test::TempDir d;
  d.Write("locked/big.bin", std::string(500, 'x'));
  d.Write("open/small.bin", std::string(5, 'x'));
  fakes::FaultyFiles files(Fs());
  files.fail_reads = {"locked"};
  auto r = storage::LargestFiles(files, d.Path(), 50);
  ASSERT_TRUE(r);
  EXPECT_EQ(Sizes(r->files), (std::vector<std::uint64_t>{5}));
  EXPECT_FALSE(r->partial);
}

TEST(LargestFiles, DeadlineMidWalkReturnsTheLargestSoFar) {
  test::TempDir d;
  WriteInOrder(d, {3, 8, 1, 9, 2});  // fa .. fe
  fakes::FakeTicker clock;
  fakes::WatchedFiles files(Fs());
  files.on_entry = [&](const FileInfo& e) {
    if (e.name == "fd") clock.Advance(storage::kTimeLimit + 1s);
  };
  auto r = storage::LargestFiles(files, d.Path(), 2, clock.Fn());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->partial);
  EXPECT_EQ(Sizes(r->files), (std::vector<std::uint64_t>{8, 3}));
}

// What one walk in name order keeps: every file with its place, the n best by
// size, of equal size the first met. The search side by side must match it.
std::vector<std::string> OneWalk(Files& files, const std::string& root, std::size_t n) {
  struct Seen {
    std::uint64_t size;
    std::size_t place;
    std::string path;
  };
  std::vector<Seen> seen;
  (void)files.Walk(root, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (!err && !e.link && !e.dir) {
      std::string p = dir;
      JoinName(p, e.name);
      seen.push_back({e.size, seen.size(), p});
    }
    return WalkStep::Continue;
  });
  std::sort(seen.begin(), seen.end(),
            [](const Seen& a, const Seen& b) { return a.size != b.size ? a.size > b.size : a.place < b.place; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < seen.size() && i < n; ++i) out.push_back(seen[i].path);
  return out;
}

std::vector<std::string> Paths(const std::vector<storage::Entry>& files) {
  std::vector<std::string> out;
  for (const auto& e : files) out.push_back(e.path);
  return out;
}

TEST(LargestFiles, SideBySideFindsWhatOneWalkFinds) {
  test::TempDir d;
  // Many folders of files that tie in size across folders and levels.
  for (int i = 0; i < 40; ++i)
    d.Write(Strf("f%02d/a/b/deep%d", i % 13, i), std::string(static_cast<std::size_t>(i % 7) * 10, 'x'));
  for (int i = 0; i < 30; ++i)
    d.Write(Strf("f%02d/top%d", i % 11, i), std::string(static_cast<std::size_t>(i % 5) * 10, 'y'));
  for (int i = 0; i < 6; ++i) d.Write(Strf("loose%d", i), std::string(static_cast<std::size_t>(i % 3) * 20, 'z'));
  d.Write("locked/huge.bin", std::string(900, 'h'));
  std::error_code ec;
  std::filesystem::create_directory_symlink(d.At("f01"), d.At("f05/link"), ec);
  fakes::FaultyFiles files(Fs());
  files.fail_reads = {"locked"};
  for (std::size_t n : {1, 3, 10, 25, 200}) {
    auto r = storage::LargestFiles(files, d.Path(), static_cast<std::int64_t>(n));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(Paths(r->files), OneWalk(files, d.Path(), n)) << "n=" << n;
    EXPECT_FALSE(r->partial);
  }

  // A folder that vanishes once listed is passed over without an error.
  fakes::WatchedFiles watched(Fs());
  watched.on_entry = [&](const FileInfo& e) {
    if (e.name == "f12") (void)Fs().RemoveAll(d.At("f12"));
  };
  auto r = storage::LargestFiles(watched, d.Path(), 200);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Paths(r->files), OneWalk(Fs(), d.Path(), 200));
  EXPECT_FALSE(r->partial);
}

}  // namespace
}  // namespace vk
