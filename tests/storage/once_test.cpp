// Each file once: a file of several names, in folders walked side by side,
// counts once in every size answer, at the first of its names in name order,
// with its figures read from the file itself where the listing's are stale;
// sparse, compressed and online-only files count at the space they take.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "advisor/advisor.h"
#include "fakes/mem_files.h"
#include "snapshots/snapshots.h"
#include "storage/storage.h"
#include "support/file_times.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using fakes::MemFiles;

constexpr std::uint64_t kBig = 3'000'000;

FileInfo File(std::uint64_t size, std::uint64_t allocated, std::uint64_t file_id, std::uint32_t links) {
  FileInfo f;
  f.size = size;
  f.allocated = allocated;
  f.id = {7, file_id};
  f.links = links;
  return f;
}

// How the source knows its files: every figure exact and the number of
// names told (Linux, the NTFS table), or a listing that knows neither and
// holds sizes from before the file was last written through another name
// (a folder's index on NTFS).
enum class Source { Exact, StaleListing };

// One file of four names, two of them in one folder (c); one of two names,
// one of which lies directly in the analysed folder; a sparse, a compressed
// and an online-only file; a small one.
MemFiles Tree(Source source) {
  MemFiles m;
  const bool exact = source == Source::Exact;
  const FileInfo big = File(kBig, 3'002'368, 100, exact ? 4 : 0);
  auto stale = [&](std::uint64_t size) { return exact ? std::nullopt : std::optional(size); };
  m.File("a/big.iso", big, stale(2'000'000));
  m.File("a/small.txt", File(10, 4096, 101, exact ? 1 : 0));
  m.File("b/copy.iso", big, stale(1'000));
  m.File("b/sparse.img", File(200'000'000, 8192, 102, exact ? 1 : 0));
  m.File("c/another.iso", big);
  m.File("c/comp.log", File(1'000'000, 300'000, 103, exact ? 1 : 0));
  m.File("c/deep/other.iso", big);
  FileInfo cloud = File(5'000'000, 0, 104, exact ? 1 : 0);
  cloud.cloud = true;
  m.File("d/cloud.docx", cloud);
  const FileInfo x = File(500, 4096, 105, exact ? 2 : 0);
  m.File("d/x2.bin", x);
  m.File("x.bin", x);
  return m;
}

constexpr std::uint64_t kTotal = kBig + 10 + 200'000'000 + 1'000'000 + 5'000'000 + 500;
constexpr std::uint64_t kAllocated = 3'002'368 + 4096 + 8192 + 300'000 + 4096;

class EachFileOnce : public testing::TestWithParam<Source> {};

TEST_P(EachFileOnce, AnalyzeCountsEveryFileOnceUnderItsFirstName) {
  MemFiles m = Tree(GetParam());
  auto r = storage::Analyze(m, MemFiles::Root());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->total, kTotal);
  EXPECT_EQ(r->allocated, kAllocated);
  EXPECT_EQ(r->cloud, 5'000'000u);
  std::map<std::string, storage::Entry> by;
  for (const auto& e : r->entries) by[e.name] = e;
  struct Want {
    const char* name;
    std::uint64_t size, allocated, cloud;
    std::int64_t files;
  };
  const Want wants[] = {
      {"a", kBig + 10, 3'002'368 + 4096, 0, 2}, {"b", 200'000'000, 8192, 0, 1}, {"c", 1'000'000, 300'000, 0, 1},
      {"d", 5'000'500, 4096, 5'000'000, 2},     {"x.bin", 0, 0, 0, 0},  // d/x2.bin comes first in name order
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.name);
    const auto& e = by[w.name];
    EXPECT_EQ(e.size, w.size);
    EXPECT_EQ(e.allocated, w.allocated);
    EXPECT_EQ(e.cloud, w.cloud);
    EXPECT_EQ(e.files, w.files);
  }
}

TEST_P(EachFileOnce, LargestFilesListsAFileOnceUnderItsFirstName) {
  MemFiles m = Tree(GetParam());
  auto l = storage::LargestFiles(m, MemFiles::Root(), 50);
  ASSERT_TRUE(l) << l.error().message;
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& f : l->files) got.emplace_back(f.path, f.size);
  const std::vector<std::pair<std::string, std::uint64_t>> want = {
      {MemFiles::At("b/sparse.img"), 200'000'000},
      {MemFiles::At("d/cloud.docx"), 5'000'000},
      {MemFiles::At("a/big.iso"), kBig},
      {MemFiles::At("c/comp.log"), 1'000'000},
      {MemFiles::At("d/x2.bin"), 500},
      {MemFiles::At("a/small.txt"), 10},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(l->files[0].allocated, 8192u);
  EXPECT_EQ(l->files[1].cloud, 5'000'000u);  // marked as online only
  EXPECT_EQ(l->files[1].allocated, 0u);
  EXPECT_EQ(l->files[2].allocated, 3'002'368u);
}

TEST_P(EachFileOnce, TheTreeHoldsAFileOnlyAtItsFirstName) {
  MemFiles m = Tree(GetParam());
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    auto t = storage::AnalyzeTree(m, MemFiles::Root(), depth, test::RealNow());
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(t->total, kTotal);
    EXPECT_EQ(t->tree.size, kTotal);
    EXPECT_EQ(t->tree.files, 6);
    EXPECT_EQ(t->allocated, kAllocated);
    EXPECT_EQ(t->cloud, 5'000'000u);
    std::map<std::string, const storage::TreeNode*> top;
    for (const auto& c : t->tree.children) top[c.name] = &c;
    EXPECT_FALSE(top.contains("x.bin"));
    ASSERT_TRUE(top.contains("a") && top.contains("b") && top.contains("c"));
    EXPECT_EQ(top["a"]->size, kBig + 10);
    EXPECT_EQ(top["b"]->size, 200'000'000u);
    EXPECT_EQ(top["c"]->size, 1'000'000u);
    EXPECT_EQ(top["c"]->allocated, 300'000u);
    if (depth >= 2) {
      ASSERT_EQ(top["a"]->children.size(), 2u);
      EXPECT_EQ(top["a"]->children[0].name, "big.iso");
      EXPECT_EQ(top["a"]->children[0].size, kBig);
      EXPECT_EQ(top["b"]->children.size(), 1u);  // sparse.img alone
      std::uint64_t sum = 0;
      for (const auto& c : top["c"]->children) sum += c.size;
      EXPECT_EQ(sum, top["c"]->size);
    }
    std::map<std::string, std::pair<std::uint64_t, std::int64_t>> types;
    for (const auto& s : t->types) types[s.ext] = {s.bytes, s.files};
    EXPECT_EQ(types[".iso"], std::make_pair(kBig, std::int64_t{1}));
    EXPECT_EQ(types[".bin"], std::make_pair(std::uint64_t{500}, std::int64_t{1}));
  }
}

TEST_P(EachFileOnce, TheAdvisorsSizeCountsEveryFileOnce) {
  MemFiles m = Tree(GetParam());
  EXPECT_EQ(advisor::SizeSideBySide(m, MemFiles::Root(), 25s).bytes, kTotal);
  EXPECT_EQ(storage::SizeOf(m, MemFiles::Root(), 25s).bytes, kTotal);
  EXPECT_EQ(storage::SizeOf(m, MemFiles::At("c"), 25s).bytes, kBig + 1'000'000);
}

// Whichever walk ends first, and however the walks are split into pieces,
// the answers are the same: the first name wins even when the walk that
// holds it meets the file last.
TEST_P(EachFileOnce, TheOrderTheWalksEndInChangesNothing) {
  std::vector<Json> analyses, trees, largest;
  for (storage::Split split : {storage::Split::WhenIdle, storage::Split::Always}) {
    for (const char* slow : {"", "a", "d", "c/deep"}) {
      SCOPED_TRACE(testing::Message() << slow << (split == storage::Split::Always ? " split always" : ""));
      MemFiles m = Tree(GetParam());
      if (*slow) m.slow[MemFiles::At(slow)] = 40ms;
      auto a = storage::Analyze(m, MemFiles::Root(), storage::Steady(), split);
      auto t = storage::AnalyzeTree(m, MemFiles::Root(), 3, test::RealNow(), storage::Steady(), false, split);
      auto l = storage::LargestFiles(m, MemFiles::Root(), 3, storage::Steady(), std::nullopt, split);
      ASSERT_TRUE(a && t && l);
      analyses.push_back(storage::ToJson(*a));
      trees.push_back(storage::ToJson(*t));
      largest.push_back(storage::ToJson(*l));
    }
  }
  for (std::size_t i = 1; i < analyses.size(); ++i) {
    EXPECT_EQ(analyses[i], analyses[0]) << i;
    EXPECT_EQ(trees[i], trees[0]) << i;
    EXPECT_EQ(largest[i], largest[0]) << i;
  }
}

// A snapshot's folders, from the walk that lists every one, count each file
// at its first name too, however the walks end.
TEST_P(EachFileOnce, TheSnapshotsFoldersCountAFileAtItsFirstName) {
  for (const auto& [slow, split] : {std::pair{"", storage::Split::WhenIdle},
                                    {"a", storage::Split::WhenIdle},
                                    {"d", storage::Split::WhenIdle},
                                    {"c/deep", storage::Split::WhenIdle},
                                    {"", storage::Split::Always},
                                    {"c/deep", storage::Split::Always}}) {
    SCOPED_TRACE(testing::Message() << slow << (split == storage::Split::Always ? " split always" : ""));
    MemFiles m = Tree(GetParam());
    if (*slow) m.slow[MemFiles::At(slow)] = 40ms;
    auto t = storage::AnalyzeTree(m, MemFiles::Root(), 1, test::RealNow(), storage::Steady(), true, split);
    ASSERT_TRUE(t) << t.error().message;
    const snapshots::Snapshot s = snapshots::FromTree(*t, test::RealNow(), false);
    std::map<std::string, std::tuple<std::uint64_t, std::uint64_t, std::int64_t>> got;
    for (std::uint32_t i = 0; i < s.folders.size(); ++i) {
      const snapshots::Folder& f = s.folders[i];
      got[(f.parent == 0 || i == 0 ? "" : s.folders[f.parent].name + "/") + f.name] = {f.size, f.allocated, f.files};
    }
    using Figures = std::tuple<std::uint64_t, std::uint64_t, std::int64_t>;
    EXPECT_EQ(got, (std::map<std::string, Figures>{
                       {"", {kTotal, kAllocated, 6}},
                       {"a", {kBig + 10, 3'002'368 + 4096, 2}},
                       {"b", {200'000'000, 8192, 1}},
                       {"c", {1'000'000, 300'000, 1}},
                       {"c/deep", {0, 0, 0}},
                       {"d", {5'000'500, 4096, 2}},
                   }));
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, EachFileOnce, testing::Values(Source::Exact, Source::StaleListing),
                         [](const auto& info) { return info.param == Source::Exact ? "Exact" : "StaleListing"; });

}  // namespace
}  // namespace vk
