#include "base/json_text.h"
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

// Valid text is written exactly as the library writes it.
TEST(JsonText, ValidValuesAreWrittenAsTheLibraryWritesThem) {
  const Json values[] = {
      nullptr,
      true,
      Json::array(),
      Json::object(),
      -42,
      18446744073709551615ull,
      1.5,
      "plain",
      "quote \" backslash \\ slash / tab \t newline \n return \r bell \a nul " + std::string(1, '\0'),
      "\x01\x1f\x7f",
      "Grüße, 日本, 😀",
      Json{{"b", 1}, {"a", Json::array({"x", nullptr, Json{{"k", "v"}}})}},
  };
  for (const Json& v : values) EXPECT_EQ(DumpJson(v), v.dump()) << v.dump();
}

TEST(JsonText, BytesThatAreNotUtf8GoOutAsLoneSurrogatesAndComeBack) {
  struct Case {
    std::string raw;
    std::string text;
  };
  const Case cases[] = {
      {"a\xff", R"("a\udcff")"},
      {"\x80", R"("\udc80")"},
      {"caf\xe9.txt", R"("caf\udce9.txt")"},                  // Latin-1 é
      {"\xc3", R"("\udcc3")"},                                // a sequence cut short
      {"\xc0\xaf", R"("\udcc0\udcaf")"},                      // an overlong "/"
      {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},            // a surrogate written in UTF-8
      {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},  // past U+10FFFF
      {"ok \xc3\xa9 \xe9", R"("ok é \udce9")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DumpJson(Json(c.raw)), c.text) << c.text;
    auto back = ParseJson(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->get<std::string>(), c.raw) << c.text;
  }
  for (int b = 0x80; b <= 0xff; ++b) {
    std::string raw = "x" + std::string(1, static_cast<char>(b)) + "y";
    auto back = ParseJson(DumpJson(Json::array({raw})));
    ASSERT_TRUE(back) << b;
    EXPECT_EQ((*back)[0].get<std::string>(), raw) << b;
  }
}

TEST(JsonText, ParsingKeepsEverythingElseAsItIs) {
  struct Case {
    const char* text;
    Json want;
  };
  const Case cases[] = {
      {R"(["\u0001", "\u000180", "a\u0001\u0001b"])", Json::array({"\x01",
                                                                   "\x01"
                                                                   "80",
                                                                   "a\x01\x01"
                                                                   "b"})},
      {R"(["\ud83d\ude00", "\uD83D\uDE00"])", Json::array({"😀", "😀"})},  // a pair is one character
      {R"(["\\udcff", "\"\udcff\""])", Json::array({"\\udcff", "\"\xff\""})},
      {R"({"\udcff": "\udcfe"})", Json{{"\xff", "\xfe"}}},
      {"[\"raw \xff\"]", Json::array({"raw \xff"})},  // raw bytes, as a command line may give them
      {R"([1, -2.5, true, null, "\n\t"])", Json::array({1, -2.5, true, nullptr, "\n\t"})},
  };
  for (const auto& c : cases) {
    auto got = ParseJson(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// A member added to an object's text reads as the member added to its value.
TEST(JsonText, AMemberAddedToTheTextIsAddedToTheObject) {
  struct Case {
    Json object;
    std::string key;
    Json value;
  };
  const Case cases[] = {
      {Json::object(), "snapshot", nullptr},
      {Json{{"path", "C:\\"}}, "snapshot", "2024-01-01-ab"},
      {Json{{"a", 1}, {"b", Json::array({Json::object()})}}, "k\"ey\xff", Json{{"x", "caf\xe9"}}},
  };
  for (const Case& c : cases) {
    JsonText text{DumpJson(c.object)};
    AddMember(text, c.key, c.value);
    Json want = c.object;
    want[c.key] = c.value;
    EXPECT_EQ(text.text, DumpJson(want)) << DumpJson(c.object);
  }
}

// Text already written goes out as it is, its buffer handed on rather than copied.
TEST(JsonText, AnAnswersTextIsMovedOutAndItsValueParsedBack) {
  const std::string long_text = "[\"" + std::string(1000, 'x') + "\",\"\\udcff\"]";
  JsonText text{long_text};
  const char* buffer = text.text.data();
  std::string out = DumpAnswer(JsonAnswer(std::move(text)));
  EXPECT_EQ(out, long_text);
  EXPECT_EQ(out.data(), buffer);

  const Json value = Json::array({std::string(1000, 'x'), "\xff"});
  EXPECT_EQ(DumpAnswer(JsonAnswer(value)), long_text);
  EXPECT_EQ(AnswerValue(JsonAnswer(JsonText{long_text})), value);
  EXPECT_EQ(AnswerValue(JsonAnswer(value)), value);
  EXPECT_EQ(AnswerValue(JsonAnswer(JsonText{"[1,"})), std::nullopt);
}

TEST(JsonText, WhatIsNotJsonIsRefused) {
  for (const char* text : {"", "[1,", "not json", R"(["\udc00"])", R"(["\udc7f"])", R"(["\ud800"])", R"(["\ud800x"])",
                           "[\"\x01\"]", R"(["\u12"])", "\xff\xfe"}) {
    EXPECT_FALSE(ParseJson(text)) << text;
  }
}

TEST(JsonText, DeeplyNestedInputDoesNotExhaustTheStack) {
  const int depth = 200000;
  std::string text = std::string(depth, '[') + "\"\\udcff\"" + std::string(depth, ']');
  auto got = ParseJson(text);
  ASSERT_TRUE(got);
  const Json* v = &*got;
  for (int i = 0; i < depth; ++i) v = &(*v)[0];
  EXPECT_EQ(v->get<std::string>(), "\xff");
}

}  // namespace
}  // namespace vk
