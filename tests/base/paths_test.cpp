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
    EXPECT_EQ(winpath::volume_name(c.in), c.volume) << c.in;
    EXPECT_EQ(winpath::is_abs(c.in), c.abs) << c.in;
  }
}

TEST(WinPath, CleanJoinBaseDir) {
  EXPECT_EQ(winpath::clean("C:\\a\\..\\b\\.\\c\\"), "C:\\b\\c");
  EXPECT_EQ(winpath::clean("C:"), "C:.");
  EXPECT_EQ(winpath::clean("C:/x//y"), "C:\\x\\y");
  EXPECT_EQ(winpath::clean("\\\\server\\share"), "\\\\server\\share");
  EXPECT_EQ(winpath::clean("..\\..\\a"), "..\\..\\a");
  EXPECT_EQ(winpath::clean("C:\\a\\b\\.."), "C:\\a");
  EXPECT_EQ(winpath::clean("a\\b\\..\\c\\d\\..\\.."), "a");
  EXPECT_EQ(winpath::clean("..\\a\\.."), "..");
  EXPECT_EQ(winpath::clean("a\\..\\c:"), ".\\c:");  // never turns into a drive
  EXPECT_EQ(winpath::clean("a:b"), "a:b");
  EXPECT_EQ(winpath::join({"C:\\Users", "me", "AppData"}), "C:\\Users\\me\\AppData");
  EXPECT_EQ(winpath::join({"C:", "f"}), "C:f");
  EXPECT_EQ(winpath::join({"C:\\", "Windows"}), "C:\\Windows");
  EXPECT_EQ(winpath::join({"", "veskari"}), "veskari");
  EXPECT_EQ(winpath::join({"", ""}), "");
  EXPECT_EQ(winpath::base("C:\\Users\\me\\"), "me");
  EXPECT_EQ(winpath::base("C:\\"), "\\");
  EXPECT_EQ(winpath::base(""), ".");
  EXPECT_EQ(winpath::dir("C:\\Users\\me"), "C:\\Users");
  EXPECT_EQ(winpath::dir("C:\\x"), "C:\\");
  EXPECT_EQ(winpath::dir("\\\\server\\share\\f"), "\\\\server\\share\\");
  EXPECT_EQ(winpath::dir("\\\\server\\share"), "\\\\server\\share");
  EXPECT_EQ(winpath::ext("C:\\a.b\\notes.wbk.tmp"), ".tmp");
  EXPECT_EQ(winpath::ext("C:\\a.b\\notes"), "");
}

TEST(PosixPath, Rules) {
  EXPECT_TRUE(posixpath::is_abs("/tmp"));
  EXPECT_FALSE(posixpath::is_abs("C:\\"));
  EXPECT_FALSE(posixpath::is_abs(""));
  EXPECT_EQ(posixpath::volume_name("/x"), "");
  EXPECT_EQ(posixpath::clean("/a/../../b//c/."), "/b/c");
  EXPECT_EQ(posixpath::clean("/tmp/v/x/../"), "/tmp/v");
  EXPECT_EQ(posixpath::clean("a/b/../c/d/../.."), "a");
  EXPECT_EQ(posixpath::clean(""), ".");
  EXPECT_EQ(posixpath::join({"/home/me", ".config", "veskari"}), "/home/me/.config/veskari");
  EXPECT_EQ(posixpath::join({"", "x"}), "x");
  EXPECT_EQ(posixpath::base("/a/b/"), "b");
  EXPECT_EQ(posixpath::base("/"), "/");
  EXPECT_EQ(posixpath::dir("/a/b"), "/a");
  EXPECT_EQ(posixpath::dir("b"), ".");
  EXPECT_EQ(posixpath::dir("/"), "/");
}

}  // namespace
}  // namespace vk
