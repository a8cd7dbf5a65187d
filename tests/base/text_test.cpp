#include <gtest/gtest.h>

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
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},         // printable non-ASCII stays
      {"a\xc2\xa0" "b", R"("a\u00a0b")"},         // no-break space is not printable
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xff", R"("\xff")"},                      // invalid UTF-8 byte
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

TEST(Text, CaseAndSpace) {
  EXPECT_TRUE(IEquals("ProgramFiles(x86)", "PROGRAMFILES(X86)"));
  EXPECT_TRUE(IEquals("ÆBLE", "æble"));
  EXPECT_FALSE(IEquals("abc", "abd"));
  EXPECT_TRUE(IstartsWith("\\Microsoft\\Windows", "\\microsoft"));
  EXPECT_TRUE(IendsWith("Letter.ASD", ".asd"));
  EXPECT_EQ(TrimSpace(" \t\xc2\xa0 x y \n"), "x y");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(Strf("%d B, %.1f %cB", 512, 1.55, 'K'), "512 B, 1.6 KB");
}

}  // namespace
}  // namespace vk
