#include "startup/store.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "fakes/fake_registry.h"

namespace vk::startup {
namespace {

using reg::Root;

const std::string kSpotify = "SpotifyAB.SpotifyMusic_zpdnekdrzrea0";

TEST(Store, AppName) {
  const std::pair<const char*, const char*> cases[] = {
      {"SpotifyAB.SpotifyMusic_zpdnekdrzrea0", "SpotifyMusic"},
      {"Plain_8wekyb3d8bbwe", "Plain"},
      {"Ends._8wekyb3d8bbwe", "Ends."},
      {"A.B.C", "C"},
      {"Microsoft.Teams.Preview_x_y", "Preview"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(StoreAppName(in), want) << in;
}

struct StoreTest : ::testing::Test {
  fakes::FakeRegistry registry;
  fakes::FakeClock clock;
  Sys sys;
  StoreTest() {
    sys.registry = &registry;
    sys.clock = &clock;
  }
  std::string Key(const std::string& package, const std::string& task) {
    return std::string(kSystemAppData) + "\\" + package + "\\" + task;
  }
  void State(const std::string& package, const std::string& task, std::uint32_t v) {
    registry.SetDword(Root::CurrentUser, Key(package, task), "State", v);
  }
  std::optional<reg::Value> Stored(const std::string& package, const std::string& task) {
    return registry.Get(Root::CurrentUser, Key(package, task), "State");
  }
};

TEST_F(StoreTest, ListsSwitchableTasks) {
  State(kSpotify, "SpotifyStartupTask", 2);
  State("Contoso.Chat_abc", "ChatTask", 0);
  State("Contoso.Chat_abc", "TrayTask", 1);
  State("Fabrikam.Sync_def", "Managed", 4);
  State("Fabrikam.Sync_def", "Own", 2);
  registry.SetQword(Root::CurrentUser, Key("Wide_q", "T"), "State", 0x1'0000'0002ull);  // low 32 bits: on
  registry.SetText(Root::CurrentUser, Key("Text_t", "T"), "State", "2");                // not a number
  registry.AddKey(Root::CurrentUser, Key("NoState_n", "T"));
  registry.AddKey(Root::CurrentUser, std::string(kSystemAppData) + "\\NoTasks_x");
  State("Locked_l", "T", 2);
  registry.Deny(Root::CurrentUser, std::string(kSystemAppData) + "\\Locked_l", reg::kEnumerateSubKeys);

  auto items = ListStoreApps(sys);
  ASSERT_TRUE(items) << items.error().message;
  std::vector<std::string> got;
  for (const auto& i : *items) got.push_back(i.id + "|" + i.name + "|" + i.command + "|" + (i.enabled ? "on" : "off"));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "store|" + kSpotify + "\\SpotifyStartupTask|SpotifyMusic|" + kSpotify + "|on",
                     "store|Contoso.Chat_abc\\ChatTask|Chat (ChatTask)|Contoso.Chat_abc|off",
                     "store|Contoso.Chat_abc\\TrayTask|Chat (TrayTask)|Contoso.Chat_abc|off",
                     "store|Fabrikam.Sync_def\\Own|Sync|Fabrikam.Sync_def|on",
                     "store|Wide_q\\T|Wide|Wide_q|on",
                 }));
  for (const auto& i : *items) {
    EXPECT_EQ(i.source, "Microsoft Store app");
    EXPECT_EQ(i.scope, "user");
    EXPECT_FALSE(i.requires_admin);
  }
}

TEST_F(StoreTest, MissingLocationIsAnError) {
  EXPECT_FALSE(ListStoreApps(sys));
  registry.AddKey(Root::CurrentUser, kSystemAppData);
  registry.Deny(Root::CurrentUser, kSystemAppData, reg::kEnumerateSubKeys);
  auto denied = ListStoreApps(sys);
  ASSERT_FALSE(denied);
  EXPECT_TRUE(AccessDenied(denied.error()));
}

TEST_F(StoreTest, SwitchingWritesStateOneOrTwo) {
  State(kSpotify, "SpotifyStartupTask", 0);
  ASSERT_TRUE(SetEnabled(sys, {}, "store|" + kSpotify + "\\SpotifyStartupTask", false));
  EXPECT_EQ(Stored(kSpotify, "SpotifyStartupTask")->number, 1u);  // never 0
  EXPECT_EQ(Stored(kSpotify, "SpotifyStartupTask")->type, reg::Type::Dword);
  ASSERT_TRUE(SetStoreEnabled(sys, kSpotify + "\\SpotifyStartupTask", true));
  EXPECT_EQ(Stored(kSpotify, "SpotifyStartupTask")->number, 2u);
  ASSERT_TRUE(SetStoreEnabled(sys, kSpotify + "\\SpotifyStartupTask", false));
  EXPECT_EQ(Stored(kSpotify, "SpotifyStartupTask")->number, 1u);
}

TEST_F(StoreTest, SwitchingErrors) {
  State("Org_o", "Managed3", 3);
  State("Org_o", "Managed4", 4);
  State("Locked_l", "T", 2);
  registry.Deny(Root::CurrentUser, Key("Locked_l", "T"), reg::kSetValue);
  struct Case {
    std::string rest;
    std::string message;
  } cases[] = {
      {kSpotify, "bad Store app startup id \"" + kSpotify + "\""},
      {"\\Task", R"(bad Store app startup id "\\Task")"},
      {"Pkg\\", R"(bad Store app startup id "Pkg\\")"},
      {"Pkg\\Task\\State", R"(bad Store app startup id "Pkg\\Task\\State")"},
      {"Gone_g\\Task", "that Store app no longer has a startup task"},
      {"Org_o\\Managed3", "your organisation manages this startup task, so it can't be changed here"},
      {"Org_o\\Managed4", "your organisation manages this startup task, so it can't be changed here"},
      {"Locked_l\\T", "Access is denied."},
  };
  for (const auto& c : cases) {
    auto r = SetEnabled(sys, {}, "store|" + c.rest, true);
    ASSERT_FALSE(r) << c.rest;
    EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(Stored("Org_o", "Managed3")->number, 3u);
  EXPECT_EQ(Stored("Org_o", "Managed4")->number, 4u);
  EXPECT_EQ(Stored("Locked_l", "T")->number, 2u);
  EXPECT_FALSE(registry.HasKey(Root::CurrentUser, std::string(kSystemAppData) + "\\Gone_g"));
}

}  // namespace
}  // namespace vk::startup
