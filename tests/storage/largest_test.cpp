#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/storage_ops.h"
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
  EXPECT_EQ(ToJson(LargestFilesResult{r->files, r->partial}).dump(), R"({"files":[],"partial":false})");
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

}  // namespace
}  // namespace vk
