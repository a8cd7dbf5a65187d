#include <gtest/gtest.h>

#include "base/json_text.h"
#include "base/text.h"

namespace vk {
namespace {

TEST(Quote, EscapesLikeGo) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"user-temp", R"("user-temp")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\Temp", R"("C:\\Temp")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable non-ASCII stays
      {"a\xc2\xa0"
       "b",
       R"("a\u00a0b")"},  // no-break space is not printable
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xff", R"("\xff")"},                         // invalid UTF-8 byte
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji kept
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(Utf, RoundTripsThroughUtf16) {
  const std::string s = "Prøve \xe2\x82\xac \xf0\x9f\x98\x80 end";
  auto u = Utf8ToUtf16(s);
  EXPECT_EQ(u.size(), 14u);  // the emoji takes a surrogate pair
  EXPECT_EQ(Utf16ToUtf8(u), s);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");  // lone surrogate
}

// A name Windows allows but UTF-16 cannot pair comes back to the same UTF-16
// after the trip to the page and back as JSON, whose layer keeps the bytes.
TEST(Utf, Wtf8CarriesLoneSurrogatesBothWays) {
  struct Case {
    std::u16string utf16;
    std::string wtf8;
  };
  const Case cases[] = {
      {{u'a', 0xD800, u'b'},
       "a\xed\xa0\x80"
       "b"},
      {{0xDC00}, "\xed\xb0\x80"},
      {{u'x', 0xDBFF}, "x\xed\xaf\xbf"},
      {{0xDFFF, 0xD800}, "\xed\xbf\xbf\xed\xa0\x80"},  // low before high: two lone ones
      {{0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},          // a real pair stays one character
      {{u'\u00f8'}, "\xc3\xb8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Quote(c.wtf8));
    EXPECT_EQ(Utf16ToWtf8(c.utf16), c.wtf8);
    EXPECT_EQ(Wtf8ToUtf16(c.wtf8), c.utf16);
    auto back = ParseJson(DumpJson(Json{{"name", c.wtf8}}));
    ASSERT_TRUE(back);
    EXPECT_EQ(Wtf8ToUtf16((*back)["name"].get<std::string>()), c.utf16);
  }
  // Bytes that are neither UTF-8 nor a surrogate still read as U+FFFD.
  EXPECT_EQ(Wtf8ToUtf16("\xff"), std::u16string(1, char16_t(0xFFFD)));
}

TEST(Text, CaseAndSpace) {
  EXPECT_TRUE(IEquals("ProgramFiles(x86)", "PROGRAMFILES(X86)"));
  EXPECT_TRUE(IEquals("ÆBLE", "æble"));
  EXPECT_FALSE(IEquals("abc", "abd"));
  EXPECT_TRUE(IStartsWith("\\Microsoft\\Windows", "\\microsoft"));
  EXPECT_TRUE(IEndsWith("Letter.ASD", ".asd"));
  EXPECT_EQ(TrimSpace(" \t\xc2\xa0 x y \n"), "x y");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(Strf("%d B, %.1f %cB", 512, 1.55, 'K'), "512 B, 1.6 KB");
}

}  // namespace
}  // namespace vk
