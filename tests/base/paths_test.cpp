#include <gtest/gtest.h>

#include "base/paths.h"

namespace vk {
namespace {

TEST(WinPath, VolumeAndAbsolute) {
  struct Case {
    const char* in;
    const char* volume;
    bool abs;
  };
  const Case cases[] = {
      {"C:", "C:", false},
      {"C:\\", "C:", true},
      {"C:foo", "C:", false},
      {"c:/Users", "c:", true},
      {"\\\\server\\share", "\\\\server\\share", true},
      {"\\\\server\\share\\dir\\f.txt", "\\\\server\\share", true},
      {"//server/share/x", "\\\\server\\share", true},
      {"\\foo", "", false},
      {"foo\\bar", "", false},
      {"", "", false},
      {"\\\\?\\C:\\x", "\\\\?\\C:", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(winpath::VolumeName(c.in), c.volume) << c.in;
    EXPECT_EQ(winpath::IsAbs(c.in), c.abs) << c.in;
  }
}

TEST(WinPath, CleanJoinBaseDir) {
  EXPECT_EQ(winpath::Clean("C:\\a\\..\\b\\.\\c\\"), "C:\\b\\c");
  EXPECT_EQ(winpath::Clean("C:"), "C:.");
  EXPECT_EQ(winpath::Clean("C:/x//y"), "C:\\x\\y");
  EXPECT_EQ(winpath::Clean("\\\\server\\share"), "\\\\server\\share");
  EXPECT_EQ(winpath::Clean("..\\..\\a"), "..\\..\\a");
  EXPECT_EQ(winpath::Clean("C:\\a\\b\\.."), "C:\\a");
  EXPECT_EQ(winpath::Clean("a\\b\\..\\c\\d\\..\\.."), "a");
  EXPECT_EQ(winpath::Clean("..\\a\\.."), "..");
  EXPECT_EQ(winpath::Clean("C:\\a\\b\\..\\c"), "C:\\a\\c");
  EXPECT_EQ(winpath::Clean("C:\\Users\\ann\\x\\.."), "C:\\Users\\ann");
  EXPECT_EQ(winpath::Clean("a\\b\\..\\..\\.."), "..");
  EXPECT_EQ(winpath::Clean("a\\..\\c:"), ".\\c:");  // never turns into a drive
  EXPECT_EQ(winpath::Clean("a:b"), "a:b");
  EXPECT_EQ(winpath::Join({"C:\\Users", "me", "AppData"}), "C:\\Users\\me\\AppData");
  EXPECT_EQ(winpath::Join({"C:", "f"}), "C:f");
  EXPECT_EQ(winpath::Join({"C:\\", "Windows"}), "C:\\Windows");
  EXPECT_EQ(winpath::Join({"", "veskari"}), "veskari");
  EXPECT_EQ(winpath::Join({"", ""}), "");
  EXPECT_EQ(winpath::Base("C:\\Users\\me\\"), "me");
  EXPECT_EQ(winpath::Base("C:\\"), "\\");
  EXPECT_EQ(winpath::Base(""), ".");
  EXPECT_EQ(winpath::Dir("C:\\Users\\me"), "C:\\Users");
  EXPECT_EQ(winpath::Dir("C:\\x"), "C:\\");
  EXPECT_EQ(winpath::Dir("\\\\server\\share\\f"), "\\\\server\\share\\");
  EXPECT_EQ(winpath::Dir("\\\\server\\share"), "\\\\server\\share");
  EXPECT_EQ(winpath::Ext("C:\\a.b\\notes.wbk.tmp"), ".tmp");
  EXPECT_EQ(winpath::Ext("C:\\a.b\\notes"), "");
}

TEST(PosixPath, Rules) {
  EXPECT_TRUE(posixpath::IsAbs("/tmp"));
  EXPECT_FALSE(posixpath::IsAbs("C:\\"));
  EXPECT_FALSE(posixpath::IsAbs(""));
  EXPECT_EQ(posixpath::VolumeName("/x"), "");
  EXPECT_EQ(posixpath::Clean("/a/../../b//c/."), "/b/c");
  EXPECT_EQ(posixpath::Clean("/tmp/v/x/../"), "/tmp/v");
  EXPECT_EQ(posixpath::Clean("a/b/../c/d/../.."), "a");
  EXPECT_EQ(posixpath::Clean(""), ".");
  EXPECT_EQ(posixpath::Clean("/home/ann/x/.."), "/home/ann");
  EXPECT_EQ(posixpath::Clean("a/b/../c"), "a/c");
  EXPECT_EQ(posixpath::Join({"/home/me", ".config", "veskari"}), "/home/me/.config/veskari");
  EXPECT_EQ(posixpath::Join({"", "x"}), "x");
  EXPECT_EQ(posixpath::Base("/a/b/"), "b");
  EXPECT_EQ(posixpath::Base("/"), "/");
  EXPECT_EQ(posixpath::Dir("/a/b"), "/a");
  EXPECT_EQ(posixpath::Dir("b"), ".");
  EXPECT_EQ(posixpath::Dir("/"), "/");
}

}  // namespace
}  // namespace vk
