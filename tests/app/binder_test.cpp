// The binder: the check it derives from a handler's parameter types, optional
// trailing arguments, and handlers without a result.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/binder.h"

namespace vk {
namespace {

// Answers what it was given, so a test sees how each argument was read.
Result<Json> Echo(App&, const std::string& text, std::optional<std::int64_t> count,
                  const std::optional<std::vector<std::string>>& names) {
  return Json{{"text", text},
              {"count", count ? Json(*count) : Json(nullptr)},
              {"names", names ? Json(*names) : Json("absent")}};
}

Status Refuse(App&, bool refuse) {
  if (refuse) return Fail("refused");
  return {};
}

TEST(Binder, TheParametersComeFromTheHandlersTypes) {
  const Operation echo = Bind("Echo", false, Echo, "text", "count", "names");
  ASSERT_EQ(echo.params.size(), 3u);
  EXPECT_EQ(echo.params[0].type, Arg::String);
  EXPECT_FALSE(echo.params[0].optional);
  EXPECT_EQ(echo.params[1].type, Arg::Int);
  EXPECT_TRUE(echo.params[1].optional);
  EXPECT_EQ(echo.params[2].type, Arg::StringList);
  EXPECT_TRUE(echo.params[2].optional);
  EXPECT_EQ(echo.params[2].name, "names");
  EXPECT_TRUE(Bind("Gated", true, Refuse, "refuse").gated);
}

TEST(Binder, OptionalArgumentsMayBeLeftOffTheEndOrSentAsNull) {
  const Operation echo = Bind("Echo", false, Echo, "text", "count", "names");
  struct Case {
    const char* args;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {R"(["a"])", nullptr},
      {R"(["a", 5])", nullptr},
      {R"(["a", null, ["x"]])", nullptr},
      {R"(["a", 5, null])", nullptr},
      {R"([])", "Echo takes 1 to 3 arguments (text, count, names), got 0"},
      {R"(["a", 5, ["x"], 1])", "Echo takes 1 to 3 arguments (text, count, names), got 4"},
      {R"([null])", "Echo: argument 1 (text) must be a string"},
      {R"(["a", "5"])", "Echo: argument 2 (count) must be a whole number"},
      {R"(["a", 1.5])", "Echo: argument 2 (count) must be a whole number"},
      {R"(["a", 5, ["x", 2]])", "Echo: argument 3 (names) must be a list of strings"},
      {R"(["a", 5, ["x\u0000"]])", "Echo: argument 3 (names) must not hold a NUL character"},
  };
  for (const auto& c : cases) {
    auto r = CheckArguments(echo, Json::parse(c.args));
    if (c.error) {
      ASSERT_FALSE(r) << c.args;
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_TRUE(r.error().usage);
    } else {
      EXPECT_TRUE(r) << c.args << " " << r.error().message;
    }
  }
}

struct BinderRun : test::AppFixture {
  BinderRun() { Start(); }
};

TEST_F(BinderRun, EachArgumentReachesTheHandlerReadOnce) {
  const Operation echo = Bind("Echo", false, Echo, "text", "count", "names");
  struct Case {
    const char* args;
    const char* answer;
  } cases[] = {
      {R"(["a"])", R"({"text":"a","count":null,"names":"absent"})"},
      {R"(["a", null])", R"({"text":"a","count":null,"names":"absent"})"},
      {R"(["b", -9007199254740993])", R"({"text":"b","count":-9007199254740993,"names":"absent"})"},
      {R"(["c", null, []])", R"({"text":"c","count":null,"names":[]})"},
      {R"(["d", 2, ["x", "y"]])", R"({"text":"d","count":2,"names":["x","y"]})"},
  };
  for (const auto& c : cases) {
    auto r = Invoke(*app, echo, Json::parse(c.args));
    ASSERT_TRUE(r) << c.args << " " << r.error().message;
    EXPECT_EQ(r->dump(), c.answer) << c.args;
  }
}

TEST_F(BinderRun, AHandlerWithoutAResultAnswersNullOrItsError) {
  const Operation refuse = Bind("Refuse", false, Refuse, "refuse");
  auto ok = Invoke(*app, refuse, Json::array({false}));
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_TRUE(ok->is_null());
  auto refused = Invoke(*app, refuse, Json::array({true}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "refused");
  EXPECT_FALSE(refused.error().usage);
}

}  // namespace
}  // namespace vk
