#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "base/paths.h"
#include "fakes/faulty_files.h"
#include "platform/native.h"
#include "storage/storage.h"
#include "support/file_times.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using storage::TreeNode;

Files& Fs() { return NativeFiles(); }

const TreeNode* Child(const TreeNode& n, std::string_view name) {
  for (const auto& c : n.children)
    if (c.name == name && !c.other) return &c;
  return nullptr;
}

// Every folder's children sum to it, and are largest first.
void ExpectWhole(const TreeNode& n, const std::string& where) {
  if (n.children.empty()) return;
  std::uint64_t size = 0;
  std::int64_t files = 0;
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    const auto& c = n.children[i];
    size += c.size;
    files += c.files;
    if (i > 0 && !c.other) {
      EXPECT_GE(n.children[i - 1].size, c.size) << where << "/" << c.name;
    }
    ExpectWhole(c, where + "/" + c.name);
  }
  EXPECT_EQ(size, n.size) << where;
  EXPECT_EQ(files, n.files) << where;
}

int Depth(const TreeNode& n) {
  int d = 0;
  for (const auto& c : n.children) d = std::max(d, 1 + Depth(c));
  return d;
}

TEST(AnalyzeTree, DepthCutsAndTheRestAsOneNode) {
  test::TempDir d;
  // 70 files in one folder: the largest 60 are named, the other 10 are one node.
  for (int i = 0; i < 70; ++i) d.Write("many/f" + std::to_string(100 + i) + ".dat", std::string(10 + i, 'x'));
  d.Write("a/b/c/d/e/deep.txt", std::string(500, 'x'));
  d.Write("a/top.txt", std::string(7, 'x'));
  d.Write("root.bin", std::string(3, 'x'));
  d.Write("empty-file", "");
  std::filesystem::create_directories(d.At("nothing"));
  const Time now = test::RealNow();

  for (int depth : {1, 2, 3, 6}) {
    SCOPED_TRACE(depth);
    auto t = storage::AnalyzeTree(Fs(), d.Path(), depth, now);
    ASSERT_TRUE(t) << t.error().message;
    ExpectWhole(t->tree, "");
    EXPECT_EQ(t->total, t->tree.size);
    EXPECT_EQ(t->tree.files, 74);
    EXPECT_EQ(Depth(t->tree), std::min(depth, 6));
    const TreeNode* many = Child(t->tree, "many");
    ASSERT_NE(many, nullptr);
    if (depth == 1) {
      EXPECT_TRUE(many->children.empty());
      continue;
    }
    ASSERT_EQ(many->children.size(), 61u);
    EXPECT_EQ(many->children[0].name, "f169.dat");
    EXPECT_EQ(many->children[59].name, "f110.dat");
    const TreeNode& other = many->children[60];
    EXPECT_TRUE(other.other);
    EXPECT_EQ(other.name, "");
    EXPECT_EQ(other.files, 10);
    EXPECT_EQ(other.size, 10u * 10 + 45);  // sizes 10 to 19
  }
  auto too_deep = storage::AnalyzeTree(Fs(), d.Path(), 7, now);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message, "the depth must be between 1 and 6");
}

// The tree's first level is exactly what the analysis of the same folder
// answers, links and unreadable places included.
TEST(AnalyzeTree, FirstLevelEqualsTheAnalysis) {
  test::TempDir d;
  d.Write("outside/big.bin", std::string(5000, 'x'));
  d.Write("in/a.bin", std::string(100, 'x'));
  d.Write("in/locked/secret.bin", std::string(99, 'x'));
  d.Write("in/sub/b.bin", std::string(20, 'x'));
  d.Write("other/c.bin", std::string(30, 'x'));
  d.Write("file.txt", std::string(9, 'x'));
  std::error_code ec;
  std::filesystem::create_directory_symlink(d.At("outside"), d.At("in/link"), ec);
  std::filesystem::create_directory_symlink(d.At("outside"), d.At("link-top"), ec);
  fakes::FaultyFiles files(Fs());
  files.fail_reads = {"locked"};

  auto a = storage::Analyze(files, d.Path());
  auto t = storage::AnalyzeTree(files, d.Path(), 3, test::RealNow());
  ASSERT_TRUE(a && t);
  EXPECT_EQ(t->total, a->total);
  EXPECT_EQ(t->skipped, a->skipped);
  EXPECT_EQ(t->skipped, 1);
  EXPECT_FALSE(t->partial);
  std::map<std::string, std::pair<std::uint64_t, std::int64_t>> want, got;
  for (const auto& e : a->entries) want[e.name] = {e.size, e.files};
  for (const auto& c : t->tree.children) got[c.name] = {c.size, c.files};
  EXPECT_EQ(got, want);
  EXPECT_EQ(Child(*Child(t->tree, "in"), "link"), nullptr);
}

// The node a plain recursive reading of the folder gives, children largest
// first (by name among equals), to the depth; no folder here has more than
// 60 children, so nothing is cut.
Json Reference(const std::filesystem::path& p, int level, int depth) {
  Json node{{"name", p.filename().string()}, {"size", 0}, {"files", 0}, {"isDir", true}};
  std::vector<Json> children;
  for (const auto& e : std::filesystem::directory_iterator(p)) {
    if (e.is_directory()) {
      children.push_back(Reference(e.path(), level + 1, depth));
    } else {
      children.push_back({{"name", e.path().filename().string()},
                          {"size", static_cast<std::uint64_t>(e.file_size())},
                          {"files", 1},
                          {"isDir", false}});
    }
  }
  std::uint64_t size = 0;
  std::int64_t files = 0;
  for (const auto& c : children) {
    size += c["size"].get<std::uint64_t>();
    files += c["files"].get<std::int64_t>();
  }
  node["size"] = size;
  node["files"] = files;
  if (level < depth && !children.empty()) {
    std::sort(children.begin(), children.end(), [](const Json& a, const Json& b) {
      return a["size"] != b["size"] ? a["size"] > b["size"] : a["name"] < b["name"];
    });
    node["children"] = children;
  }
  return node;
}

// The node without the bytes on disk, which the reference cannot read.
Json WithoutAllocated(Json n) {
  n.erase("allocated");
  if (n.contains("children"))
    for (auto& c : n["children"]) c = WithoutAllocated(c);
  return n;
}

// Folders finish while the walk goes on (each is done once the walk has left
// it); the tree must be what reading every folder in full gives, at every depth.
TEST(AnalyzeTree, EqualsAFullReadingOfAWideDeepTree) {
  test::TempDir d;
  std::function<void(const std::string&, int)> fill = [&](const std::string& rel, int level) {
    for (int f = 0; f < 3; ++f)
      d.Write(rel + "/f" + std::to_string(f) + ".bin", std::string(level * 7 + f * 13 + 1, 'x'));
    if (level == 4) return;
    for (int sub = 0; sub < 4; ++sub) fill(rel + "/d" + std::to_string(sub), level + 1);
  };
  fill("top", 1);
  fill("second", 2);
  std::filesystem::create_directories(d.At("second/empty/inner"));
  for (int depth = 1; depth <= 5; ++depth) {
    SCOPED_TRACE(depth);
    auto t = storage::AnalyzeTree(Fs(), d.Path(), depth, test::RealNow());
    ASSERT_TRUE(t) << t.error().message;
    Json got = WithoutAllocated(storage::ToJson(t->tree));
    Json want = Reference(std::filesystem::path(d.Path()), 0, depth);
    want["name"] = got["name"];  // the analysed folder's own name
    EXPECT_EQ(got, want);
  }
}

TEST(AnalyzeTree, TypesAndOldBytes) {
  test::TempDir d;
  const Time now = test::RealNow();
  auto put = [&](const std::string& rel, std::size_t size, double days) {
    d.Write(rel, std::string(size, 'x'));
    test::SetAge(d.At(rel), now, days * 24);
  };
  put("v/a.MP4", 1000, 400);
  put("v/deep/er/still/b.mp4", 500, 10);
  put("c.zip", 300, 366);
  put(".profile", 20, 1);
  put("README", 10, 1);
  for (int i = 0; i < 25; ++i) put("x/f." + std::string(1, static_cast<char>('a' + i)) + "q", 1, 1);

  auto t = storage::AnalyzeTree(Fs(), d.Path(), 2, now);
  ASSERT_TRUE(t) << t.error().message;
  ASSERT_EQ(t->types.size(), 21u);  // the 20 largest, then the rest as one
  EXPECT_EQ(t->types[0].ext, ".mp4");
  EXPECT_EQ(t->types[0].bytes, 1500u);
  EXPECT_EQ(t->types[0].files, 2);
  EXPECT_EQ(t->types[1].ext, ".zip");
  EXPECT_EQ(t->types[2].ext, "");  // ".profile" and "README" have none
  EXPECT_EQ(t->types[2].bytes, 30u);
  EXPECT_EQ(t->types[2].files, 2);
  EXPECT_TRUE(t->types[20].other);
  std::int64_t typed = 0;
  for (const auto& s : t->types) typed += s.files;
  EXPECT_EQ(typed, t->tree.files);
  EXPECT_EQ(t->old_bytes, 1300u);

  Json j = storage::ToJson(*t);
  EXPECT_EQ(j["types"][20]["other"], true);
  EXPECT_EQ(j["tree"]["isDir"], true);
  EXPECT_FALSE(j["tree"]["children"][0].contains("other"));
}

TEST(AnalyzeTree, AnEmptyFolderIsANodeWithoutChildren) {
  test::TempDir d;
  auto t = storage::AnalyzeTree(Fs(), d.Path(), 3, test::RealNow());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->total, 0u);
  EXPECT_TRUE(t->tree.children.empty());
  EXPECT_TRUE(t->types.empty());
  Json j = storage::ToJson(*t);
  EXPECT_FALSE(j["tree"].contains("children"));
  EXPECT_EQ(j["types"], Json::array());
}

TEST(LargestFiles, OnlyFilesUnchangedSinceAGivenTime) {
  test::TempDir d;
  const Time now = test::RealNow();
  d.Write("new.bin", std::string(900, 'x'));
  d.Write("sub/old.bin", std::string(100, 'x'));
  d.Write("old-top.bin", std::string(50, 'x'));
  test::SetAge(d.At("sub/old.bin"), now, 24 * 400);
  test::SetAge(d.At("old-top.bin"), now, 24 * 400);
  auto year_ago = Time::FromUnixNanos(now.UnixNanos() - 365LL * 86'400'000'000'000);
  auto l = storage::LargestFiles(Fs(), d.Path(), 10, storage::Steady(), year_ago);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->files.size(), 2u);
  EXPECT_EQ(l->files[0].name, "old.bin");
  EXPECT_EQ(l->files[1].name, "old-top.bin");
  EXPECT_EQ(storage::LargestFiles(Fs(), d.Path(), 10)->files.size(), 3u);
}

}  // namespace
}  // namespace vk
