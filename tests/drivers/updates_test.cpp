#include <gtest/gtest.h>

#include "drivers/drivers.h"
#include "drivers/wua.h"
#include "platform/native.h"

namespace vk::drivers {
namespace {

using fakes::FakeObjectPtr;
using test::FakeUpdate;
using test::Wua;

struct Search : ::testing::Test {
  Wua wua;
  Sys sys;
  Search() { sys.automation = &wua.automation; }
  void TearDown() override {
    EXPECT_EQ(wua.automation.Live(), 0);
    EXPECT_FALSE(wua.automation.Leaked());
  }
};

TEST_F(Search, OfferedUpdatesBecomeRecords) {
  auto gpu = Wua::Update({"6b1c-gpu", "  Contoso - Display - 31.0.15 ", true});
  gpu->Set("DriverManufacturer", std::string(" Contoso ")).Set("DriverModel", std::string("Contoso X1"));
  gpu->Set("DriverClass", std::string("Display")).Set("DriverVerDate", automation::Date{45352.0});  // 2024-03-01
  auto nic = Wua::Update({"9f00-nic", "Fabrikam NIC", false});
  nic->Set("DriverVerDate", std::string("2024-03-01"));  // not a date value
  auto broken = fakes::MakeObject("broken");             // nothing readable
  wua.Offer({gpu, nic, broken});

  auto found = SearchUpdates(sys);
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(wua.criteria, std::vector<std::string>{"IsInstalled=0 and Type='Driver' and IsHidden=0"});
  EXPECT_EQ(
      ToJson(*found).dump(),
      R"([{"id":"6b1c-gpu","title":"Contoso - Display - 31.0.15","manufacturer":"Contoso","model":"Contoso X1",)"
      R"("class":"Display","date":"2024-03-01","needsEula":false},)"
      R"({"id":"9f00-nic","title":"Fabrikam NIC","manufacturer":"","model":"","class":"","date":"","needsEula":true},)"
      R"({"id":"","title":"","manufacturer":"","model":"","class":"","date":"","needsEula":true}])");
  EXPECT_EQ(wua.automation.Apartments(), 1);
}

TEST_F(Search, NothingOfferedIsNull) {
  auto found = SearchUpdates(sys);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  EXPECT_EQ(ToJson(*found).dump(), "null");
}

TEST_F(Search, FailuresOfEachStep) {
  wua.searcher->Fail("Search", Error{"Exception from HRESULT: 0x8024402C", 0x8024402C});
  auto r = SearchUpdates(sys);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Windows Update search failed: couldn't reach Windows Update. Check your internet connection "
            "(Exception from HRESULT: 0x8024402C)");

  wua.session->Fail("CreateUpdateSearcher", Error{"Not implemented", 0x80004001});
  EXPECT_EQ(SearchUpdates(sys).error().message, "Not implemented");  // passed on unchanged

  wua.session->members.erase("createupdatesearcher");
  wua.session->Set("CreateUpdateSearcher", wua.searcher);
  auto item = Wua::Update({"a", "A"});
  auto collection = test::WuCollection({item});
  collection->Set("Count", std::int32_t{2});  // claims more than it holds
  auto result = fakes::MakeObject("result");
  result->Set("Updates", collection);
  wua.searcher->members.erase("search");
  wua.searcher->Set("Search", result);
  auto walk = SearchUpdates(sys);
  ASSERT_FALSE(walk);
  EXPECT_EQ(walk.error().message, "The parameter is incorrect.");

  wua.automation.classes.erase("Microsoft.Update.Session");
  EXPECT_EQ(SearchUpdates(sys).error().message, "Windows Update unavailable: Invalid class string");
  wua.automation.init_error = Error{"Cannot change thread mode after it is set.", 0x80010106};
  EXPECT_EQ(SearchUpdates(sys).error().message, "COM init: Cannot change thread mode after it is set.");
}

#ifndef _WIN32
TEST(SearchHere, LinuxHasNoWindowsUpdate) {
  Sys sys;
  sys.automation = &NativeAutomation();
  EXPECT_EQ(SearchUpdates(sys).error().message, "Windows Update unavailable: not available on this system");
}
#endif

TEST(FriendlyWUError, TheFirstMatchingRowDecides) {
  const std::pair<const char*, const char*> cases[] = {
      {"0x8024402C", "ctx: couldn't reach Windows Update. Check your internet connection (0x8024402C)"},
      {"error 80240016 here",
       "ctx: Windows Update is busy or a restart is pending. Restart the PC and try again "
       "(error 80240016 here)"},
      {"0x80072EFD", "ctx: couldn't reach Windows Update. Check your internet connection (0x80072EFD)"},
      {"0x80072EE2", "ctx: couldn't reach Windows Update. Check your internet connection (0x80072EE2)"},
      {"0x8024401c", "ctx: couldn't reach Windows Update. Check your internet connection (0x8024401c)"},
      {"0x80240FFF",
       "ctx: this PC's updates seem to be managed by your organisation or a policy, so Veskari can't "
       "use Windows Update here (0x80240FFF)"},
      {"0x8024001E then 0x8024402C",
       "ctx: couldn't reach Windows Update. Check your internet connection "
       "(0x8024001E then 0x8024402C)"},
      {"0x80072F00", "ctx: 0x80072F00"},
      {"Not implemented", "ctx: Not implemented"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(FriendlyWUError("ctx", Error{text, 7}).message, want) << text;
  EXPECT_EQ(FriendlyWUError("ctx", Error{"0x8024402C", 0x8024402C}).code, 0x8024402Cu);
}

// The system's words come in the user's language and need not name the code:
// the adapter's text carries it, and that is what the rows match.
TEST(FriendlyWUError, MatchesTheCodeTheAdapterPutsBesideWordsWithoutDigits) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0x8024402C,
       "ctx: couldn't reach Windows Update. Check your internet connection (Le serveur ne répond pas "
       "(0x8024402C))"},
      {0x80240016,
       "ctx: Windows Update is busy or a restart is pending. Restart the PC and try again (Le serveur "
       "ne répond pas (0x80240016))"},
      {0x80004005, "ctx: Le serveur ne répond pas (0x80004005)"},
  };
  for (auto [hr, want] : cases) {
    Error failure{automation::FailureText(hr, "Le serveur ne répond pas"), hr};
    EXPECT_EQ(FriendlyWUError("ctx", failure).message, want) << hr;
  }
}

}  // namespace
}  // namespace vk::drivers
