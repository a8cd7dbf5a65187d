// The Recycle Bin on Linux: the user's freedesktop Trash.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>

#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct TrashTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  std::unique_ptr<RecycleBin> Bin() { return RecycleBinFor(env, NativeFiles()); }
  bool There(std::string_view rel) { return Exists(NativeFiles(), dir.At(rel)); }
};

TEST_F(TrashTest, MeasuresAndEmptiesFilesAndTheirDescriptions) {
  env = {{"XDG_DATA_HOME", dir.At("data")}, {"HOME", dir.At("home")}};
  dir.Write("data/Trash/files/report.txt", std::string(10, 'x'));
  dir.Write("data/Trash/files/photos/a.jpg", std::string(5, 'x'));
  dir.Write("data/Trash/files/photos/old/b.jpg", std::string(7, 'x'));
  dir.Write("data/Trash/info/report.txt.trashinfo", "[Trash Info]\n");
  dir.Write("data/Trash/info/photos.trashinfo", "[Trash Info]\n");
  dir.Write("data/Trash/info/gone.trashinfo", "[Trash Info]\n");  // its item is already gone
  dir.Write("home/.local/share/Trash/files/elsewhere", "not this one");

  auto q = cleanup::QueryRecycleBin(*Bin());
  ASSERT_TRUE(q) << q.error().message;
  EXPECT_EQ(q->bytes, 22u);
  EXPECT_EQ(q->files, 2);

  auto e = cleanup::EmptyRecycleBin(*Bin());
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->bytes, 22u);
  EXPECT_EQ(e->files, 2);
  EXPECT_TRUE(NativeFiles().List(dir.At("data/Trash/files"))->empty());
  EXPECT_TRUE(NativeFiles().List(dir.At("data/Trash/info"))->empty());
  EXPECT_TRUE(There("home/.local/share/Trash/files/elsewhere"));

  // Without XDG_DATA_HOME the Trash is the one in the home folder.
  env = {{"HOME", dir.At("home")}};
  q = cleanup::QueryRecycleBin(*Bin());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->files, 1);
}

TEST_F(TrashTest, MissingTrashIsEmptyAndABrokenOneAnError) {
  env = {{"XDG_DATA_HOME", dir.At("nothing")}};
  auto q = cleanup::QueryRecycleBin(*Bin());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->files, 0);
  EXPECT_TRUE(cleanup::EmptyRecycleBin(*Bin()));

  env = {};  // no home at all: no Trash, never a relative one
  EXPECT_EQ(cleanup::QueryRecycleBin(*Bin())->files, 0);

  env = {{"XDG_DATA_HOME", dir.At("data")}};
  ASSERT_TRUE(NativeFiles().MakeDirs(dir.At("data/Trash")));
  std::filesystem::create_symlink("files", dir.At("data/Trash/files"));  // a loop: cannot be listed
  auto broken = cleanup::QueryRecycleBin(*Bin());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "SHQueryRecycleBin failed: 0x80004005");
  EXPECT_FALSE(cleanup::EmptyRecycleBin(*Bin()));
}

}  // namespace
}  // namespace vk
#endif
