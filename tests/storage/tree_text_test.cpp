// The tree's text, written straight from the tree, is byte for byte what its
// value dumps as: the same keys in the same order, numbers, escapes and names
// that are not UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "base/json_text.h"
#include "platform/native.h"
#include "storage/storage.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using storage::Tree;
using storage::TreeNode;

constexpr std::uint64_t kMostBytes = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMostFiles = std::numeric_limits<std::int64_t>::max();

TreeNode File(std::string name, std::uint64_t size) {
  return TreeNode{.name = std::move(name), .size = size, .files = 1, .allocated = size / 2};
}

// Every kind of node and every name that must be escaped, with figures at their limits.
Tree Awkward() {
  TreeNode folder{.name = "sub \"quoted\" \\ back", .size = 30, .files = 2, .is_dir = true, .allocated = 8};
  folder.children = {File("tab\there", 20), File(std::string("nul\0byte", 8), 10)};
  TreeNode rest{.name = "", .size = kMostBytes, .files = kMostFiles, .other = true, .allocated = kMostBytes};
  TreeNode root{.name = "root", .size = 60, .files = 6, .is_dir = true, .allocated = 30};
  root.children = {folder,
                   File("new\nline\r\b\f\x01\x1f\x7f", 9),
                   File("Grüße 日本 😀", 8),
                   File("caf\xe9 \xff\xfe \xc3 \xed\xa0\x80", 7),
                   TreeNode{.name = "empty folder", .is_dir = true},
                   rest};
  Tree t{.path = "C:\\Users\\\"me\"\\caf\xe9",
         .total = kMostBytes,
         .partial = true,
         .skipped = kMostFiles,
         .tree = root,
         .types = {{".mp4", 40, 2, false}, {".\xe9t\xc3\xa9", 10, 1, false}, {"", 0, 0, false}, {"", 5, 3, true}},
         .old_bytes = 12,
         .allocated = 30,
         .cloud = kMostBytes};
  return t;
}

TEST(TreeText, IsWhatTheValueDumpsAs) {
  struct Case {
    const char* what;
    std::function<void(Tree&)> change;
  };
  const Case cases[] = {
      {"every optional field present", [](Tree&) {}},
      {"every optional field absent",
       [](Tree& t) {
         t.partial = false;
         t.skipped = 0;
         t.types.clear();
         t.tree.children.clear();
       }},
      {"a file never lists children", [](Tree& t) { t.tree.is_dir = false; }},
      {"empty names and paths",
       [](Tree& t) {
         t.path.clear();
         t.tree.name.clear();
         t.tree.children.resize(1);
         t.tree.children[0].children.clear();
       }},
      {"only the rest", [](Tree& t) { t.tree.children.erase(t.tree.children.begin(), t.tree.children.end() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t = Awkward();
    c.change(t);
    EXPECT_EQ(storage::ToJsonText(t).text, DumpJson(storage::ToJson(t)));
  }
}

// Names as a folder of this system may hold them.
constexpr const char* kAwkwardNames[] = {
    "Grüße 'dü'.TXT",
    "日本/深い/もっと/file.日本",
    "semi;colon & 100%.Ñ",
#ifndef _WIN32
    "quote\"d.TXT",
    "back\\slash.txt",
    "new\nline",
    "tab\t.Ünï",
    "\x01ctl",
    "bad\xff.b\xe9",
#endif
};

TEST(TreeText, OfAWalkedFolderIsWhatItsValueDumpsAs) {
  test::TempDir d;
  for (const char* name : kAwkwardNames) d.Write(std::string("top/") + name, std::string(std::strlen(name), 'x'));
  std::filesystem::create_directories(d.At("empty"));
  for (int i = 0; i < 70; ++i) d.Write("many/f" + std::to_string(i), std::string(i, 'x'));  // past kTreeChildren
  for (int depth : {1, storage::kDefaultTreeDepth, storage::kMaxTreeDepth}) {
    SCOPED_TRACE(depth);
    auto t = storage::AnalyzeTree(NativeFiles(), d.Path(), depth, Time::FromUnixNanos(0));
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(storage::ToJsonText(*t).text, DumpJson(storage::ToJson(*t)));
  }
}

}  // namespace
}  // namespace vk
