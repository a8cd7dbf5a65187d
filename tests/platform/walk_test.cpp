#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/paths.h"
#include "fakes/faulty_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct Seen {
  std::string rel;  // slash-separated, below the root
  char kind;        // 'd' folder, 'f' file, 'l' link, '!' error
  std::uint64_t size;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) { return o << s.kind << ":" << s.rel << ":" << s.size; }

// Walks and records every visit, paths relative to the root.
std::vector<Seen> Record(Files& files, const std::string& root, WalkOrder order, Status* status = nullptr,
                         const std::function<WalkStep(const Seen&)>& decide = nullptr) {
  std::vector<Seen> out;
  Status s = files.Walk(root, order, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    std::string full = dir;
    JoinName(full, e.name);
    std::string rel = full.substr(root.size() + 1);
    std::replace(rel.begin(), rel.end(), path::kSeparator, '/');
    out.push_back({rel, err ? '!' : e.link ? 'l' : e.dir ? 'd' : 'f', e.size});
    return decide ? decide(out.back()) : WalkStep::Continue;
  });
  if (status) *status = s;
  return out;
}

bool MakeDirLink(const std::string& target, const std::string& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}

struct Walk : ::testing::Test {
  test::TempDir d;
  fakes::FaultyFiles listing{NativeFiles()};  // the port's walk built on list
  bool links = false;
  void SetUp() override {
    d.Write("b/z.txt", "zz");
    d.Write("b/a/deep.bin", "12345");
    d.Write("a.txt", "a");
    d.Write("c/d.txt", "");
    links = MakeDirLink(d.At("b"), d.At("link"));
  }
};

TEST_F(Walk, NameOrderIsDepthFirstEachFolderBeforeItsContents) {
  std::vector<Seen> want = {{"a.txt", 'f', 1},   {"b", 'd', 0}, {"b/a", 'd', 0},    {"b/a/deep.bin", 'f', 5},
                            {"b/z.txt", 'f', 2}, {"c", 'd', 0}, {"c/d.txt", 'f', 0}};
  if (links) want.push_back({"link", 'l', 0});
  EXPECT_EQ(Record(NativeFiles(), d.Path(), WalkOrder::Names), want);
  EXPECT_EQ(Record(listing, d.Path(), WalkOrder::Names), want);

  // In the system's order the same entries come, folders still before their contents.
  auto any = Record(NativeFiles(), d.Path(), WalkOrder::Any);
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < any.size(); ++i) at[any[i].rel] = i;
  ASSERT_EQ(any.size(), want.size());
  for (const auto& w : want) {
    ASSERT_TRUE(at.count(w.rel)) << w;
    EXPECT_EQ(any[at[w.rel]], w);
  }
  EXPECT_LT(at["b"], at["b/a"]);
  EXPECT_LT(at["b/a"], at["b/a/deep.bin"]);
  EXPECT_LT(at["c"], at["c/d.txt"]);
}

TEST_F(Walk, SkipsAndStopsWhenTold) {
  for (Files* f : {static_cast<Files*>(&NativeFiles()), static_cast<Files*>(&listing)}) {
    auto skipped = Record(*f, d.Path(), WalkOrder::Names, nullptr,
                          [](const Seen& s) { return s.rel == "b" ? WalkStep::SkipDir : WalkStep::Continue; });
    std::vector<std::string> rels;
    for (const auto& s : skipped) rels.push_back(s.rel);
    std::vector<std::string> want = {"a.txt", "b", "c", "c/d.txt"};
    if (links) want.push_back("link");
    EXPECT_EQ(rels, want);

    auto stopped = Record(*f, d.Path(), WalkOrder::Names, nullptr,
                          [](const Seen& s) { return s.rel == "b/a" ? WalkStep::Stop : WalkStep::Continue; });
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(stopped.back().rel, "b/a");
  }
}

TEST_F(Walk, RootThroughALinkIsListedAndItsLinksAreNot) {
  if (!links) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(MakeDirLink(d.Path(), d.At("b/up")));  // a loop
  auto seen = Record(NativeFiles(), d.At("link"), WalkOrder::Names);
  std::vector<Seen> want = {{"a", 'd', 0}, {"a/deep.bin", 'f', 5}, {"up", 'l', 0}, {"z.txt", 'f', 2}};
  EXPECT_EQ(seen, want);

  auto st = NativeFiles().Stat(d.At("link"));
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->dir);
  EXPECT_FALSE(st->link);
  EXPECT_TRUE(NativeFiles().Lstat(d.At("link"))->link);
}

TEST_F(Walk, FailuresComeToTheVisitorAndTheRootsToTheCaller) {
  Status s;
  auto none = Record(NativeFiles(), d.At("missing"), WalkOrder::Any, &s);
  EXPECT_TRUE(none.empty());
  ASSERT_FALSE(s);
  EXPECT_TRUE(NotFound(s.error()));

  // A folder that cannot be listed comes a second time, with its error; the walk goes on.
  listing.fail_reads = {path::FromSlash("b/a")};
  auto seen = Record(listing, d.Path(), WalkOrder::Names, &s);
  EXPECT_TRUE(s);
  std::vector<Seen> want = {{"a.txt", 'f', 1},   {"b", 'd', 0}, {"b/a", 'd', 0},    {"b/a", '!', 0},
                            {"b/z.txt", 'f', 2}, {"c", 'd', 0}, {"c/d.txt", 'f', 0}};
  if (links) want.push_back({"link", 'l', 0});
  EXPECT_EQ(seen, want);
}

TEST(WalkDeep, TreesDeeperThanTheHeldHandlesAreWalkedWhole) {
  test::TempDir d;
  std::string rel;
  constexpr int kDepth = 45;
  for (int i = 0; i < kDepth; ++i) {
    rel += "d/";
    d.Write(rel + "f", std::string(static_cast<std::size_t>(i + 1), 'x'));
  }
  for (WalkOrder order : {WalkOrder::Any, WalkOrder::Names}) {
    std::uint64_t bytes = 0;
    int files = 0;
    Status s = NativeFiles().Walk(d.Path(), order, [&](const std::string& dir, const FileInfo& e, const Error* err) {
      EXPECT_EQ(err, nullptr) << (err ? err->message : "");
      if (!e.dir) {
        std::string full = dir;
        JoinName(full, e.name);
        EXPECT_EQ(NativeFiles().Lstat(full)->size, e.size) << full;
        bytes += e.size;
        ++files;
      }
      return WalkStep::Continue;
    });
    EXPECT_TRUE(s);
    EXPECT_EQ(files, kDepth);
    EXPECT_EQ(bytes, static_cast<std::uint64_t>(kDepth * (kDepth + 1) / 2));
  }
}

}  // namespace
}  // namespace vk
