// The freedesktop.org trash: which trash takes a file, the record written
// before the file moves, and a free name when the trash holds one already.
#include <gtest/gtest.h>

#include <regex>

#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/posix/trash.h"
#include "platform/recyclebin.h"
#include "support/tempdir.h"

namespace vk {
namespace {

TEST(TrashChoice, TheHomeTrashOnItsDeviceElseTheTopOfTheFilesOwn) {
  struct Case {
    std::uint64_t file_device;
    bool shared_usable;
    trash::Place want;
  };
  const Case cases[] = {
      {7, true, {"/home/ana/.local/share/Trash", ""}},
      {7, false, {"/home/ana/.local/share/Trash", ""}},
      {9, true, {"/media/usb/.Trash/1000", "/media/usb"}},
      {9, false, {"/media/usb/.Trash-1000", "/media/usb"}},
  };
  for (const auto& c : cases) {
    trash::Place got =
        trash::Choose(c.file_device, 7, "/home/ana/.local/share/Trash", "/media/usb", 1000, c.shared_usable);
    EXPECT_EQ(got.dir, c.want.dir);
    EXPECT_EQ(got.path_prefix, c.want.path_prefix);
  }
}

TEST(TrashChoice, ARecordNamesThePathPercentEncoded) {
  EXPECT_EQ(trash::PercentEncode("/home/ana/a b/\xC3\xBC%#?.txt"), "/home/ana/a%20b/%C3%BC%25%23%3F.txt");
  EXPECT_EQ(trash::Info("x/y z", "2026-01-02T03:04:05"),
            "[Trash Info]\nPath=x/y%20z\nDeletionDate=2026-01-02T03:04:05\n");
  EXPECT_EQ(trash::NameFor("a.txt", 1), "a.txt");
  EXPECT_EQ(trash::NameFor("a.txt", 3), "a.txt.3");
}

TEST(Trash, AFileMovesInWithItsRecordUnderAFreeName) {
  test::TempDir dir;
  fakes::FakeEnv env{{"XDG_DATA_HOME", dir.At("data")}};
  auto bin = RecycleBinFor(env, NativeFiles());
  dir.Write("one/report 1.txt", "first");
  dir.Write("two/report 1.txt", "second");
  for (const char* p : {"one/report 1.txt", "two/report 1.txt"}) {
    auto moved = bin->Recycle(dir.At(p));
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_FALSE(Exists(NativeFiles(), dir.At(p)));
  }
  auto& files = NativeFiles();
  EXPECT_EQ(files.ReadFile(dir.At("data/Trash/files/report 1.txt")).value_or(""), "first");
  EXPECT_EQ(files.ReadFile(dir.At("data/Trash/files/report 1.txt.2")).value_or(""), "second");
  auto info = files.ReadFile(dir.At("data/Trash/info/report 1.txt.2.trashinfo"));
  ASSERT_TRUE(info);
  const std::regex shape("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(*info, m, shape)) << *info;
  EXPECT_EQ(m[1].str(), trash::PercentEncode(dir.At("two/report 1.txt")));
  // A missing file is an error, and leaves no record behind.
  EXPECT_FALSE(bin->Recycle(dir.At("three/none.txt")));
  EXPECT_EQ(files.List(dir.At("data/Trash/info")).value_or(std::vector<FileInfo>{}).size(), 2u);
}

}  // namespace
}  // namespace vk
