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
  for (const auto& [in, want] : cases) EXPECT_EQ(storeAppName(in), want) << in;
}

struct StoreTest : ::testing::Test {
  fakes::FakeRegistry registry;
  fakes::FakeClock clock;
  Sys sys;
  StoreTest() {
    sys.registry = &registry;
    sys.clock = &clock;
  }
  std::string key(const std::string& package, const std::string& task) {
    return std::string(kSystemAppData) + "\\" + package + "\\" + task;
  }
  void state(const std::string& package, const std::string& task, std::uint32_t v) {
    registry.set_dword(Root::CurrentUser, key(package, task), "State", v);
  }
  std::optional<reg::Value> stored(const std::string& package, const std::string& task) {
    return registry.get(Root::CurrentUser, key(package, task), "State");
  }
};

TEST_F(StoreTest, ListsSwitchableTasks) {
  state(kSpotify, "SpotifyStartupTask", 2);
  state("Contoso.Chat_abc", "ChatTask", 0);
  state("Contoso.Chat_abc", "TrayTask", 1);
  state("Fabrikam.Sync_def", "Managed", 4);
  state("Fabrikam.Sync_def", "Own", 2);
  registry.set_qword(Root::CurrentUser, key("Wide_q", "T"), "State", 0x1'0000'0002ull);  // low 32 bits: on
  registry.set_text(Root::CurrentUser, key("Text_t", "T"), "State", "2");                // not a number
  registry.add_key(Root::CurrentUser, key("NoState_n", "T"));
  registry.add_key(Root::CurrentUser, std::string(kSystemAppData) + "\\NoTasks_x");
  state("Locked_l", "T", 2);
  registry.deny(Root::CurrentUser, std::string(kSystemAppData) + "\\Locked_l", reg::kEnumerateSubKeys);

  auto items = listStoreApps(sys);
  ASSERT_TRUE(items) << items.error().message;
  std::vector<std::string> got;
  for (const auto& i : *items)
    got.push_back(i.id + "|" + i.name + "|" + i.command + "|" + (i.enabled ? "on" : "off"));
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
  EXPECT_FALSE(listStoreApps(sys));
  registry.add_key(Root::CurrentUser, kSystemAppData);
  registry.deny(Root::CurrentUser, kSystemAppData, reg::kEnumerateSubKeys);
  auto denied = listStoreApps(sys);
  ASSERT_FALSE(denied);
  EXPECT_TRUE(access_denied(denied.error()));
}

TEST_F(StoreTest, SwitchingWritesStateOneOrTwo) {
  state(kSpotify, "SpotifyStartupTask", 0);
  ASSERT_TRUE(SetEnabled(sys, {}, "store|" + kSpotify + "\\SpotifyStartupTask", false));
  EXPECT_EQ(stored(kSpotify, "SpotifyStartupTask")->number, 1u);  // never 0
  EXPECT_EQ(stored(kSpotify, "SpotifyStartupTask")->type, reg::Type::Dword);
  ASSERT_TRUE(setStoreEnabled(sys, kSpotify + "\\SpotifyStartupTask", true));
  EXPECT_EQ(stored(kSpotify, "SpotifyStartupTask")->number, 2u);
  ASSERT_TRUE(setStoreEnabled(sys, kSpotify + "\\SpotifyStartupTask", false));
  EXPECT_EQ(stored(kSpotify, "SpotifyStartupTask")->number, 1u);
}

TEST_F(StoreTest, SwitchingErrors) {
  state("Org_o", "Managed3", 3);
  state("Org_o", "Managed4", 4);
  state("Locked_l", "T", 2);
  registry.deny(Root::CurrentUser, key("Locked_l", "T"), reg::kSetValue);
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
  EXPECT_EQ(stored("Org_o", "Managed3")->number, 3u);
  EXPECT_EQ(stored("Org_o", "Managed4")->number, 4u);
  EXPECT_EQ(stored("Locked_l", "T")->number, 2u);
  EXPECT_FALSE(registry.has_key(Root::CurrentUser, std::string(kSystemAppData) + "\\Gone_g"));
}

}  // namespace
}  // namespace vk::startup
