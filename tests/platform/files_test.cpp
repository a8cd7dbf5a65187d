#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/paths.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

Files& Fs() { return NativeFiles(); }

// Symbolic links stand in for junctions; where the system refuses to make one
// the link cases are skipped.
bool MakeDirLink(const std::string& target, const std::string& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}

TEST(Files, ListsInNameOrderWithKindsAndSizes) {
  test::TempDir d;
  d.Write("b.txt", "12345");
  d.Write("A.txt", "1");
  d.Write("sub/x", "");
  auto entries = Fs().List(d.Path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "A.txt");
  EXPECT_EQ((*entries)[1].name, "b.txt");
  EXPECT_EQ((*entries)[1].size, 5u);
  EXPECT_TRUE((*entries)[1].regular);
  EXPECT_EQ((*entries)[2].name, "sub");
  EXPECT_TRUE((*entries)[2].dir);
  EXPECT_EQ((*entries)[2].size, 0u);

  auto missing = Fs().List(d.At("nope"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(NotFound(missing.error()));
  EXPECT_NE(missing.error().message.find("nope"), std::string::npos);
}

TEST(Files, LinksAreLinksNeverFolders) {
  test::TempDir d;
  d.Write("precious/keep.txt", "keep");
  if (!MakeDirLink(d.At("precious"), d.At("link"))) GTEST_SKIP() << "no symbolic links here";
  auto info = Fs().Lstat(d.At("link"));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->link);
  EXPECT_FALSE(info->dir);
  auto entries = Fs().List(d.Path());
  ASSERT_TRUE(entries);
  EXPECT_TRUE((*entries)[0].link);

  // Removing a tree that holds a link removes the link, not what it points to.
  ASSERT_TRUE(Fs().MakeDirs(d.At("tree")));
  ASSERT_TRUE(MakeDirLink(d.At("precious"), d.At("tree/inner")));
  ASSERT_TRUE(Fs().RemoveAll(d.At("tree")));
  EXPECT_FALSE(Exists(Fs(), d.At("tree")));
  EXPECT_EQ(*Fs().ReadFile(d.At("precious/keep.txt")), "keep");
}

TEST(Files, RemoveTakesFilesEmptyFoldersAndReadOnlyFiles) {
  test::TempDir d;
  d.Write("ro.txt", "x");
  std::filesystem::permissions(d.At("ro.txt"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  EXPECT_TRUE(Fs().Lstat(d.At("ro.txt"))->readonly);
  ASSERT_TRUE(Fs().Remove(d.At("ro.txt")));
  EXPECT_FALSE(Exists(Fs(), d.At("ro.txt")));

  d.Write("full/f", "x");
  EXPECT_FALSE(Fs().Remove(d.At("full")));  // not empty
  ASSERT_TRUE(Fs().Remove(d.At("full/f")));
  ASSERT_TRUE(Fs().Remove(d.At("full")));
  auto gone = Fs().Remove(d.At("full"));
  ASSERT_FALSE(gone);
  EXPECT_TRUE(NotFound(gone.error()));
}

TEST(Files, HoldTakesRealFoldersOnly) {
  test::TempDir d;
  d.Write("sub/f.txt", "x");
  auto held = Fs().Hold(d.At("sub"));
  ASSERT_TRUE(held) << held.error().message;
  // Work inside a held folder goes on as usual.
  ASSERT_TRUE(Fs().Remove(d.At("sub/f.txt")));
  EXPECT_FALSE(Fs().Hold(d.At("sub/f.txt")));
  d.Write("sub/g.txt", "x");
  EXPECT_FALSE(Fs().Hold(d.At("sub/g.txt")));
  EXPECT_FALSE(Fs().Hold(d.At("missing")));
  held->reset();
  if (!MakeDirLink(d.At("sub"), d.At("link"))) GTEST_SKIP() << "no symbolic links here";
  EXPECT_FALSE(Fs().Hold(d.At("link")));
}

TEST(Files, WriteRenameReplacesWhole) {
  test::TempDir d;
  ASSERT_TRUE(Fs().MakeDirs(d.At("a/b/c")));
  ASSERT_TRUE(Fs().MakeDirs(d.At("a/b/c")));  // already there
  ASSERT_TRUE(Fs().WriteFile(d.At("a/f"), "old content"));
  ASSERT_TRUE(Fs().WriteFile(d.At("a/f.tmp"), "new"));
  ASSERT_TRUE(Fs().Rename(d.At("a/f.tmp"), d.At("a/f")));
  EXPECT_EQ(*Fs().ReadFile(d.At("a/f")), "new");
  EXPECT_FALSE(Exists(Fs(), d.At("a/f.tmp")));
  ASSERT_TRUE(Fs().WriteFile(d.At("a/f"), ""));
  EXPECT_EQ(*Fs().ReadFile(d.At("a/f")), "");
  EXPECT_FALSE(Fs().MakeDirs(d.At("a/f/x")));  // a file in the way
}

TEST(Files, ReadFileUpToReadsNoFurther) {
  test::TempDir d;
  std::string data(200'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  d.Write("f.bin", data);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65'536}, std::size_t{150'001}, data.size(),
                        data.size() + 1, SIZE_MAX}) {
    auto got = Fs().ReadFileUpTo(d.At("f.bin"), n);
    ASSERT_TRUE(got) << n;
    EXPECT_EQ(*got, data.substr(0, n)) << n;
  }
  EXPECT_FALSE(Fs().ReadFileUpTo(d.At("missing"), 10));
}

// One holder of the machine's lock at a time, in this process or another;
// let go from any thread, as recovery's worker does.
TEST(Files, TheMachineLockHasOneHolderAtATime) {
  test::TempDir d;
  const std::string name = "veskari-test-" + path::Base(d.Path());
  auto first = Fs().TryMachineLock(name);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(*first);
  auto second = Fs().TryMachineLock(name);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_FALSE(*second);
  std::thread([&first] { first->reset(); }).join();
  auto third = Fs().TryMachineLock(name);
  ASSERT_TRUE(third) << third.error().message;
  EXPECT_TRUE(*third);
  third->reset();
#ifndef _WIN32
  for (const char* dir : {"/run/lock", "/var/lock", "/tmp"})
    std::filesystem::remove(std::string(dir) + "/" + name + ".lock");
#endif
}

}  // namespace
}  // namespace vk
