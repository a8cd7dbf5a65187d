#include <gtest/gtest.h>

#include "drivers/drivers.h"
#include "fakes/fake_wmi.h"

namespace vk::drivers {
namespace {

using wmi::Row;
using wmi::Value;

Row DriverRow(Value device, Value device_class, Value version, Value date = std::monostate{},
              Value is_signed = std::monostate{}) {
  return Row{{"DeviceName", device},
             {"DeviceClass", device_class},
             {"DriverProviderName", std::string(" Contoso ")},
             {"DriverVersion", version},
             {"DriverDate", date},
             {"IsSigned", is_signed},
             {"InfName", std::string("oem12.inf ")}};
}

struct Installed : ::testing::Test {
  fakes::FakeWmi wmi;
  Sys sys;
  Installed() { sys.wmi = &wmi; }
};

TEST_F(Installed, RowsAreTrimmedDroppedAndSortedByClassThenDevice) {
  wmi.answer = std::vector<Row>{
      DriverRow(std::string("Zeta"), std::string("USB"), std::string("1.0")),
      DriverRow(std::string("   "), std::string("USB"), std::string("1.0")),       // only spaces
      DriverRow(std::string("No version"), std::string("USB"), std::monostate{}),  // no version
      DriverRow(std::monostate{}, std::string("NET"), std::string("2.0")),         // no device
      DriverRow(std::string("alpha"), std::string("USB"), std::string(" 3.1 "),
                std::string("20230615000000.******+000"), true),
      DriverRow(std::string(" Display one "), std::string("DISPLAY"), std::string("31.0"), std::string("2023"), false),
      DriverRow(std::string("Unclassed"), std::monostate{}, std::string("1"), std::string("2023AB15000000.000000+000")),
      DriverRow(std::string("Zeta"), std::string("USB"), std::string("1.0")),  // a twin is kept
  };
  auto list = ListInstalled(sys);
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(wmi.Queries(), std::vector<std::string>{kDriverQuery});
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& d : *list) order.emplace_back(d.device_class, d.device);
  EXPECT_EQ(order,
            (std::vector<std::pair<std::string, std::string>>{
                {"", "Unclassed"}, {"DISPLAY", "Display one"}, {"USB", "Zeta"}, {"USB", "Zeta"}, {"USB", "alpha"}}));

  EXPECT_EQ(ToJson((*list)[4]).dump(),
            R"({"device":"alpha","class":"USB","provider":"Contoso","version":"3.1","date":"2023-06-15","signed":true,)"
            R"("infName":"oem12.inf"})");
  EXPECT_EQ((*list)[0].date, "");  // letters among the first eight characters
  EXPECT_EQ((*list)[1].date, "");  // too short
  EXPECT_FALSE((*list)[1].is_signed);
  EXPECT_FALSE((*list)[2].is_signed);  // null reads as unsigned
  EXPECT_EQ((*list)[2].date, "");      // null
}

TEST_F(Installed, NothingQualifyingIsAnEmptyArray) {
  wmi.answer = std::vector<Row>{DriverRow(std::string(""), std::string("USB"), std::string("1"))};
  auto list = ListInstalled(sys);
  ASSERT_TRUE(list);
  EXPECT_EQ(ToJson(*list).dump(), "[]");
}

TEST_F(Installed, QueryFailuresAreWrapped) {
  wmi.answer = Fail("WMI connect: Access is denied.", 0x80070005);
  auto list = ListInstalled(sys);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message, "querying drivers: WMI connect: Access is denied.");

  wmi.answer = Fail("not available on this system", kErrNotSupported);
  EXPECT_EQ(ListInstalled(sys).error().message, "not available on this system");
  EXPECT_EQ(ListInstalled(Sys{}).error().message, "not available on this system");
}

TEST_F(Installed, ASlowQueryGivesTheTimeLimitMessageAndItsRowsAreDropped) {
  wmi.Close();
  wmi.answer = std::vector<Row>{DriverRow(std::string("Late"), std::string("USB"), std::string("1"))};
  auto list = ListInstalled(sys, std::chrono::milliseconds(50));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message, "Windows took too long to list the installed drivers. Try again in a minute");
  wmi.Open();
  wmi.WaitAnswered(1);  // the abandoned worker finishes on its own
  // A later call sees WMI's answer normally.
  auto again = ListInstalled(sys, std::chrono::milliseconds(5000));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 1u);
}

TEST(CimDate, ReadsTheFirstEightDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"20230615000000.******+000", "2023-06-15"},
      {"20230615", "2023-06-15"},
      {"20240229000000.000000-000", "2024-02-29"},
      {"20230230000000.000000+000", ""},  // 30 February
      {"20231301000000.000000+000", ""},  // month 13
      {"20230600000000.000000+000", ""},  // day 0
      {"2023061", ""},
      {"2023", ""},
      {"", ""},
      {"2023-06-15", ""},
      {" 20230615", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(CimDate(in), want) << in;
}

}  // namespace
}  // namespace vk::drivers
