#include "platform/automation.h"

#include <gtest/gtest.h>

#include "fakes/fake_automation.h"

namespace vk::automation {
namespace {

TEST(Automation, VariantReadsEachKind) {
  Variant v;
  EXPECT_TRUE(v.empty());
  EXPECT_FALSE(v.integer());
  Variant ints[] = {Variant{std::int16_t{-7}}, Variant{std::int32_t{-7}}, Variant{std::int64_t{-7}}};
  for (const Variant& n : ints) {
    EXPECT_EQ(n.integer(), -7);
    EXPECT_FALSE(n.text());
    EXPECT_FALSE(n.boolean());
  }
  EXPECT_EQ(Variant{std::uint32_t{0xFFFFFFFF}}.integer(), 0xFFFFFFFFll);
  EXPECT_EQ(Variant{true}.boolean(), true);
  EXPECT_FALSE(Variant{true}.integer());  // a boolean is no number
  EXPECT_EQ(*Variant{std::string("x")}.text(), "x");
  EXPECT_EQ(Variant{Date{1.5}}.date(), Date{1.5});
  EXPECT_EQ(Variant{std::string("x")}.take_object(), nullptr);
}

TEST(Automation, DatesReadAsUtc) {
  EXPECT_EQ(format_rfc3339(to_time(Date{0})), "1899-12-30T00:00:00Z");
  EXPECT_EQ(format_rfc3339(to_time(Date{25569.5})), "1970-01-01T12:00:00Z");
  EXPECT_EQ(format_rfc3339(to_time(Date{45658.25})), "2025-01-01T06:00:00Z");
  // Before 1899-12-30 the fraction still counts forward from the day.
  EXPECT_EQ(format_rfc3339(to_time(Date{-1.25})), "1899-12-29T06:00:00Z");
}

TEST(Automation, ObjectOfAResult) {
  fakes::FakeAutomation a;
  a.classes["Test.Thing"] = fakes::make_object("thing");
  a.classes["Test.Thing"]->set("Self", a.classes["Test.Thing"]).set("Name", std::string("n"));
  ASSERT_TRUE(a.run([](Apartment& ap) -> Status {
    auto thing = TRY(ap.create("test.thing"));  // ProgIDs ignore case
    auto self = object_of(thing->get("SELF"), "Self");
    EXPECT_TRUE(self);
    auto none = object_of(thing->get("Name"), "Name");
    EXPECT_EQ(none.error().message, "Name gave no object");
    auto failed = object_of(thing->get("Missing"), "Missing");
    EXPECT_EQ(failed.error().code, 0x80020006u);
    return {};
  }));
  EXPECT_EQ(a.live(), 0);
  EXPECT_FALSE(a.leaked());
  a.classes["Test.Thing"]->members.clear();  // break the object's cycle with itself
}

}  // namespace
}  // namespace vk::automation
