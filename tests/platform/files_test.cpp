#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

Files& fs() { return native_files(); }

// Symbolic links stand in for junctions; where the system refuses to make one
// the link cases are skipped.
bool make_dir_link(const std::string& target, const std::string& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}

TEST(Files, ListsInNameOrderWithKindsAndSizes) {
  testing::TempDir d;
  d.write("b.txt", "12345");
  d.write("A.txt", "1");
  d.write("sub/x", "");
  auto entries = fs().list(d.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "A.txt");
  EXPECT_EQ((*entries)[1].name, "b.txt");
  EXPECT_EQ((*entries)[1].size, 5u);
  EXPECT_TRUE((*entries)[1].regular);
  EXPECT_EQ((*entries)[2].name, "sub");
  EXPECT_TRUE((*entries)[2].dir);
  EXPECT_EQ((*entries)[2].size, 0u);

  auto missing = fs().list(d.at("nope"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(not_found(missing.error()));
  EXPECT_NE(missing.error().message.find("nope"), std::string::npos);
}

TEST(Files, LinksAreLinksNeverFolders) {
  testing::TempDir d;
  d.write("precious/keep.txt", "keep");
  if (!make_dir_link(d.at("precious"), d.at("link"))) GTEST_SKIP() << "no symbolic links here";
  auto info = fs().lstat(d.at("link"));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->link);
  EXPECT_FALSE(info->dir);
  auto entries = fs().list(d.path());
  ASSERT_TRUE(entries);
  EXPECT_TRUE((*entries)[0].link);

  // Removing a tree that holds a link removes the link, not what it points to.
  ASSERT_TRUE(fs().make_dirs(d.at("tree")));
  ASSERT_TRUE(make_dir_link(d.at("precious"), d.at("tree/inner")));
  ASSERT_TRUE(fs().remove_all(d.at("tree")));
  EXPECT_FALSE(exists(fs(), d.at("tree")));
  EXPECT_EQ(*fs().read_file(d.at("precious/keep.txt")), "keep");
}

TEST(Files, RemoveTakesFilesEmptyFoldersAndReadOnlyFiles) {
  testing::TempDir d;
  d.write("ro.txt", "x");
  std::filesystem::permissions(d.at("ro.txt"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
  EXPECT_TRUE(fs().lstat(d.at("ro.txt"))->readonly);
  ASSERT_TRUE(fs().remove(d.at("ro.txt")));
  EXPECT_FALSE(exists(fs(), d.at("ro.txt")));

  d.write("full/f", "x");
  EXPECT_FALSE(fs().remove(d.at("full")));  // not empty
  ASSERT_TRUE(fs().remove(d.at("full/f")));
  ASSERT_TRUE(fs().remove(d.at("full")));
  auto gone = fs().remove(d.at("full"));
  ASSERT_FALSE(gone);
  EXPECT_TRUE(not_found(gone.error()));
}

TEST(Files, HoldTakesRealFoldersOnly) {
  testing::TempDir d;
  d.write("sub/f.txt", "x");
  auto held = fs().hold(d.at("sub"));
  ASSERT_TRUE(held) << held.error().message;
  // Work inside a held folder goes on as usual.
  ASSERT_TRUE(fs().remove(d.at("sub/f.txt")));
  EXPECT_FALSE(fs().hold(d.at("sub/f.txt")));
  d.write("sub/g.txt", "x");
  EXPECT_FALSE(fs().hold(d.at("sub/g.txt")));
  EXPECT_FALSE(fs().hold(d.at("missing")));
  held->reset();
  if (!make_dir_link(d.at("sub"), d.at("link"))) GTEST_SKIP() << "no symbolic links here";
  EXPECT_FALSE(fs().hold(d.at("link")));
}

TEST(Files, WriteRenameReplacesWhole) {
  testing::TempDir d;
  ASSERT_TRUE(fs().make_dirs(d.at("a/b/c")));
  ASSERT_TRUE(fs().make_dirs(d.at("a/b/c")));  // already there
  ASSERT_TRUE(fs().write_file(d.at("a/f"), "old content"));
  ASSERT_TRUE(fs().write_file(d.at("a/f.tmp"), "new"));
  ASSERT_TRUE(fs().rename(d.at("a/f.tmp"), d.at("a/f")));
  EXPECT_EQ(*fs().read_file(d.at("a/f")), "new");
  EXPECT_FALSE(exists(fs(), d.at("a/f.tmp")));
  ASSERT_TRUE(fs().write_file(d.at("a/f"), ""));
  EXPECT_EQ(*fs().read_file(d.at("a/f")), "");
  EXPECT_FALSE(fs().make_dirs(d.at("a/f/x")));  // a file in the way
}

}  // namespace
}  // namespace vk
