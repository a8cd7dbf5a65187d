#include "platform/automation.h"

#include <gtest/gtest.h>

#include "fakes/fake_automation.h"

namespace vk::automation {
namespace {

TEST(Automation, VariantReadsEachKind) {
  Variant v;
  EXPECT_TRUE(v.Empty());
  EXPECT_FALSE(v.Integer());
  Variant ints[] = {Variant{std::int16_t{-7}}, Variant{std::int32_t{-7}}, Variant{std::int64_t{-7}}};
  for (const Variant& n : ints) {
    EXPECT_EQ(n.Integer(), -7);
    EXPECT_FALSE(n.Text());
    EXPECT_FALSE(n.Boolean());
  }
  EXPECT_EQ(Variant{std::uint32_t{0xFFFFFFFF}}.Integer(), 0xFFFFFFFFll);
  EXPECT_EQ(Variant{true}.Boolean(), true);
  EXPECT_FALSE(Variant{true}.Integer());  // a boolean is no number
  EXPECT_EQ(*Variant{std::string("x")}.Text(), "x");
  EXPECT_EQ(Variant{Date{1.5}}.AsDate(), Date{1.5});
  EXPECT_EQ(Variant{std::string("x")}.TakeObject(), nullptr);
}

TEST(Automation, DatesReadAsUtc) {
  EXPECT_EQ(FormatRfc3339(ToTime(Date{0})), "1899-12-30T00:00:00Z");
  EXPECT_EQ(FormatRfc3339(ToTime(Date{25569.5})), "1970-01-01T12:00:00Z");
  EXPECT_EQ(FormatRfc3339(ToTime(Date{45658.25})), "2025-01-01T06:00:00Z");
  // Before 1899-12-30 the fraction still counts forward from the day.
  EXPECT_EQ(FormatRfc3339(ToTime(Date{-1.25})), "1899-12-29T06:00:00Z");
}

TEST(Automation, ObjectOfAResult) {
  fakes::FakeAutomation a;
  a.classes["Test.Thing"] = fakes::MakeObject("thing");
  a.classes["Test.Thing"]->Set("Self", a.classes["Test.Thing"]).Set("Name", std::string("n"));
  ASSERT_TRUE(a.Run([](Apartment& ap) -> Status {
    auto thing = TRY(ap.Create("test.thing"));  // ProgIDs ignore case
    auto self = ObjectOf(thing->Get("SELF"), "Self");
    EXPECT_TRUE(self);
    auto none = ObjectOf(thing->Get("Name"), "Name");
    EXPECT_EQ(none.error().message, "Name gave no object");
    auto failed = ObjectOf(thing->Get("Missing"), "Missing");
    EXPECT_EQ(failed.error().code, 0x80020006u);
    return {};
  }));
  EXPECT_EQ(a.Live(), 0);
  EXPECT_FALSE(a.Leaked());
  a.classes["Test.Thing"]->members.clear();  // break the object's cycle with itself
}

TEST(Automation, FailureTextCarriesTheHresult) {
  struct Case {
    std::uint32_t hr;
    const char* words;
    const char* want;
  };
  const Case cases[] = {
      {0x8024402C, "Der Server antwortet nicht.", "Der Server antwortet nicht. (0x8024402C)"},
      {0x80004005, "  Unspecified error\r\n", "Unspecified error (0x80004005)"},
      {0x80240016, "Exception from HRESULT: 0x80240016", "Exception from HRESULT: 0x80240016"},
      {0x8024402C, "code 0x8024402c", "code 0x8024402c"},
      {0x00000005, "", "error 0x00000005"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureText(c.hr, c.words), c.want) << c.words;
}

}  // namespace
}  // namespace vk::automation
