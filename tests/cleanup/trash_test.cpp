// The Recycle Bin on Linux: the user's freedesktop Trash.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>

#include "cleanup/cleanup.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct TrashTest : ::testing::Test {
  testing::TempDir dir;
  fakes::FakeEnv env;
  Sys sys;
  TrashTest() {
    sys.env = &env;
    sys.files = &native_files();
  }
  std::unique_ptr<cleanup::RecycleBin> bin() { return cleanup::NativeRecycleBin(sys); }
  bool there(std::string_view rel) { return exists(native_files(), dir.at(rel)); }
};

TEST_F(TrashTest, MeasuresAndEmptiesFilesAndTheirDescriptions) {
  env = {{"XDG_DATA_HOME", dir.at("data")}, {"HOME", dir.at("home")}};
  dir.write("data/Trash/files/report.txt", std::string(10, 'x'));
  dir.write("data/Trash/files/photos/a.jpg", std::string(5, 'x'));
  dir.write("data/Trash/files/photos/old/b.jpg", std::string(7, 'x'));
  dir.write("data/Trash/info/report.txt.trashinfo", "[Trash Info]\n");
  dir.write("data/Trash/info/photos.trashinfo", "[Trash Info]\n");
  dir.write("data/Trash/info/gone.trashinfo", "[Trash Info]\n");  // its item is already gone
  dir.write("home/.local/share/Trash/files/elsewhere", "not this one");

  auto q = cleanup::queryRecycleBin(*bin());
  ASSERT_TRUE(q) << q.error().message;
  EXPECT_EQ(q->bytes, 22u);
  EXPECT_EQ(q->files, 2);

  auto e = cleanup::emptyRecycleBin(*bin());
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->bytes, 22u);
  EXPECT_EQ(e->files, 2);
  EXPECT_TRUE(native_files().list(dir.at("data/Trash/files"))->empty());
  EXPECT_TRUE(native_files().list(dir.at("data/Trash/info"))->empty());
  EXPECT_TRUE(there("home/.local/share/Trash/files/elsewhere"));

  // Without XDG_DATA_HOME the Trash is the one in the home folder.
  env = {{"HOME", dir.at("home")}};
  q = cleanup::queryRecycleBin(*bin());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->files, 1);
}

TEST_F(TrashTest, MissingTrashIsEmptyAndABrokenOneAnError) {
  env = {{"XDG_DATA_HOME", dir.at("nothing")}};
  auto q = cleanup::queryRecycleBin(*bin());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->files, 0);
  EXPECT_TRUE(cleanup::emptyRecycleBin(*bin()));

  env = {};  // no home at all: no Trash, never a relative one
  EXPECT_EQ(cleanup::queryRecycleBin(*bin())->files, 0);

  env = {{"XDG_DATA_HOME", dir.at("data")}};
  ASSERT_TRUE(native_files().make_dirs(dir.at("data/Trash")));
  std::filesystem::create_symlink("files", dir.at("data/Trash/files"));  // a loop: cannot be listed
  auto broken = cleanup::queryRecycleBin(*bin());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "SHQueryRecycleBin failed: 0x80004005");
  EXPECT_FALSE(cleanup::emptyRecycleBin(*bin()));
}

}  // namespace
}  // namespace vk
#endif
