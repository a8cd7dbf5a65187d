#include "startup/startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "fakes/fake_automation.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "platform/files.h"
#include "platform/native.h"
#include "startup/advice.h"
#include "support/tempdir.h"

namespace vk::startup {
namespace {

using reg::Root;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kHkcuRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kHklmRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kHklmRun32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kApprovedRun = std::string(kApprovedRoot) + "Run";
const std::string kApprovedRun32 = std::string(kApprovedRoot) + "Run32";
const std::string kApprovedFolder = std::string(kApprovedRoot) + "StartupFolder";

TEST(Approval, BytesReadAsOnOrOff) {
  struct Case {
    Bytes bytes;
    bool on;
  } cases[] = {
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xD9, 0x01}, false},
      {{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{}, true},
      {{3}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEnabled(c.bytes), c.on) << int(c.bytes.empty() ? -1 : c.bytes[0]);
}

TEST(Approval, ValueToWrite) {
  EXPECT_EQ(ApprovedValue(true, Time::FromUnixNanos(1'700'000'000'000'000'000)),
            (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // 1970-01-01 is FILETIME 116444736000000000 = 0x019DB1DED53E8000, written low byte first.
  EXPECT_EQ(ApprovedValue(false, Time::FromUnixNanos(0)),
            (Bytes{3, 0, 0, 0, 0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01}));
  // The time of switching keeps its 100-nanosecond ticks; the zone does not matter.
  Bytes b = ApprovedValue(false, Time::FromUnixNanos(1'234'567'891'234'567'800, 7200));
  std::uint64_t ft = 0;
  for (int i = 11; i >= 4; --i) ft = (ft << 8) | b[i];
  EXPECT_EQ(ft, 1'234'567'891'234'567'800ull / 100 + 116444736000000000ull);
}

TEST(Names, DisplayName) {
  const std::pair<const char*, const char*> cases[] = {
      {"OneDrive.lnk", "OneDrive"}, {"notes.LNK", "notes"}, {".lnk", ".lnk"},       {"tool.exe", "tool.exe"},
      {"NoDot", "NoDot"},           {"a.lnk.lnk", "a.lnk"}, {"Spotify", "Spotify"}, {"x.lnkx", "x.lnkx"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(DisplayName(in), want) << in;
}

TEST(Names, ExeName) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("C:\Program Files\Foo\Foo.exe" /background)", "foo.exe"},
      {"C:/x/Y.EXE", "y.exe"},
      {"rundll32 shell32.dll,Control_RunDLL", ""},
      {"Steam.exe -silent", "steam.exe"},
      {R"(C:\a.exe\b.exe)", "a.exe"},  // the first ".exe" counts
      {R"(C:\Tools\Setup.exe.bak)", "setup.exe"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ExeName(in), want) << in;
}

TEST(Advice, FirstMatchingRowWins) {
  struct Case {
    const char* name;
    const char* command;
    const char* impact;
    const char* recommend;
    const char* note_start;
  } cases[] = {
      {"Steam", R"("C:\Program Files (x86)\Steam\steam.exe" -silent)", "high", "disable", "Steam game launcher."},
      {"Unknown Tool", R"(C:\Tools\tool.exe)", "low", "", ""},
      {"SecurityHealth", R"(%windir%\system32\SecurityHealthSystray.exe)", "low", "keep", "Windows Security."},
      // Found by the executable's name when the entry's name says nothing.
      {"Helper", R"(C:\Program Files\Spotify\Spotify.exe /minimized)", "medium", "disable", "Spotify music player."},
      // Folders of the command are not looked at.
      {"Helper", R"(C:\Steam\helper.exe)", "low", "", ""},
      // Row 6 comes before row 7, and keywords match inside longer words.
      {"Skype for Teams", "", "high", "disable", "Microsoft Teams chat."},
      {"AvgUI", "", "medium", "keep", "Antivirus protection."},
      {"OneDrive", "", "medium", "", "Syncs files to Microsoft OneDrive."},
      {"MicrosoftEdgeUpdate", "", "low", "", "Keeps Edge up to date."},
      {"GameBar", "", "low", "disable", "Optional Windows feature."},
      {"Logitech Download Assistant", "", "medium", "", "Keyboard, mouse or lighting software."},
  };
  for (const auto& c : cases) {
    Advice a = Advise(c.name, c.command);
    EXPECT_EQ(a.impact, c.impact) << c.name;
    EXPECT_EQ(a.recommend, c.recommend) << c.name;
    if (*c.note_start) {
      EXPECT_TRUE(a.note.starts_with(c.note_start)) << c.name << ": " << a.note;
    } else {
      EXPECT_EQ(a.note, "") << c.name;
    }
  }
  EXPECT_EQ(Advise("Steam", "steam.exe").note, "Steam game launcher. Games still start it when needed.");
}

// The five sources over a fake registry, the user's startup folder a temp folder.
struct StartupTest : ::testing::Test {
  fakes::FakeRegistry registry;
  fakes::FakeAutomation automation;  // no scheduler: task listing fails
  fakes::FakeClock clock;
  fakes::FakeEnv env;
  test::TempDir user_dir;
  Sys sys;
  std::vector<Source> srcs;

  StartupTest() {
    sys.registry = &registry;
    sys.automation = &automation;
    sys.clock = &clock;
    sys.env = &env;
    sys.files = &NativeFiles();
    srcs = Sources([this]() -> Result<std::string> { return user_dir.Path(); },
                   []() -> Result<std::string> { return Fail("The system cannot find the file specified.", 2); });
  }

  std::vector<Item> List() {
    auto r = startup::List(sys, srcs);
    EXPECT_TRUE(r);
    return r ? *r : std::vector<Item>{};
  }
};

std::string Summary(const Item& i) {
  return Strf("%s|%s|%s|%s|%s|%s|%s|%s|%s", i.id.c_str(), i.name.c_str(), i.command.c_str(), i.source.c_str(),
              i.scope.c_str(), i.enabled ? "on" : "off", i.requires_admin ? "admin" : "-", i.impact.c_str(),
              i.recommend.c_str());
}

TEST_F(StartupTest, ListsTheFiveSourcesWithApprovalAndAdvice) {
  registry.SetText(Root::CurrentUser, kHkcuRun, "Spotify",
                   R"("C:\Users\a\AppData\Roaming\Spotify\Spotify.exe" /minimized)");
  registry.SetText(Root::CurrentUser, kHkcuRun, "Teams", R"(%LocalAppData%\Microsoft\Teams\Update.exe)",
                   reg::Type::ExpandSz);
  registry.SetDword(Root::CurrentUser, kHkcuRun, "NotACommand", 1);
  registry.SetText(Root::LocalMachine, kHklmRun, "SecurityHealth", R"(%windir%\system32\SecurityHealthSystray.exe)");
  registry.SetText(Root::LocalMachine, kHklmRun32, "Steam", R"(C:\Steam\steam.exe -silent)");
  user_dir.Write("OneDrive.lnk", "shortcut");
  user_dir.Write("Desktop.INI", "[.ShellClassInfo]");
  user_dir.Write("Sub/inner.lnk", "shortcut");
  user_dir.Write("notes.LNK", "shortcut");

  // Spotify off; Teams off through a value named in other letter case; Steam on (6);
  // notes on (empty value); a value of another type is no approval.
  registry.SetBinary(Root::CurrentUser, kApprovedRun, "Spotify", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  registry.SetBinary(Root::CurrentUser, kApprovedRun, "teams", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  registry.SetBinary(Root::LocalMachine, kApprovedRun32, "Steam", {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  registry.SetBinary(Root::CurrentUser, kApprovedFolder, "notes.LNK", {});
  registry.SetDword(Root::CurrentUser, kApprovedFolder, "OneDrive.lnk", 3);

  std::vector<std::string> got;
  for (const auto& i : List()) got.push_back(Summary(i));
  const std::string dir = user_dir.Path();
  std::vector<std::string> want = {
      "user-folder|notes.LNK|notes|" + dir + "\\notes.LNK|Startup folder (you)|user|on|-|low|",
      "user-folder|OneDrive.lnk|OneDrive|" + dir + "\\OneDrive.lnk|Startup folder (you)|user|on|-|medium|",
      R"(hklm-run|SecurityHealth|SecurityHealth|%windir%\system32\SecurityHealthSystray.exe|Registry: HKLM\...\Run|machine|on|admin|low|keep)",
      R"(hkcu-run|Spotify|Spotify|"C:\Users\a\AppData\Roaming\Spotify\Spotify.exe" /minimized|Registry: HKCU\...\Run|user|off|-|medium|disable)",
      R"(hklm-run32|Steam|Steam|C:\Steam\steam.exe -silent|Registry: HKLM\...\Run (32-bit)|machine|on|admin|high|disable)",
      R"(hkcu-run|Teams|Teams|%LocalAppData%\Microsoft\Teams\Update.exe|Registry: HKCU\...\Run|user|off|-|high|disable)",
  };
  EXPECT_EQ(got, want);

  // Only queries: nothing is opened for writing while listing.
  for (const auto& o : registry.Opens()) EXPECT_TRUE(o.ends_with("|1") || o.ends_with("|8")) << o;
}

TEST_F(StartupTest, ItemJsonKeysInOrderAndEmptyListIsNull) {
  EXPECT_EQ(ToJson(List()).dump(), "null");
  registry.SetText(Root::CurrentUser, kHkcuRun, "Tool", "tool.exe");
  EXPECT_EQ(ToJson(List()).dump(),
            R"([{"id":"hkcu-run|Tool","name":"Tool","command":"tool.exe","source":"Registry: HKCU\\...\\Run",)"
            R"("scope":"user","enabled":true,"requiresAdmin":false,"impact":"low","note":"","recommend":""}])");
}

TEST_F(StartupTest, UnreadableSourcesAreLeftOutInSilence) {
  registry.SetText(Root::CurrentUser, kHkcuRun, "Mine", "mine.exe");
  registry.SetText(Root::LocalMachine, kHklmRun, "Locked", "locked.exe");
  registry.Deny(Root::LocalMachine, kHklmRun);
  // An approval key that cannot be read means every entry of that source is on.
  registry.SetBinary(Root::CurrentUser, kApprovedRun, "Mine", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  registry.Deny(Root::CurrentUser, kApprovedRun, reg::kQueryValue);
  srcs[3].folder = [this]() -> Result<std::string> { return user_dir.At("missing"); };
  auto items = List();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "hkcu-run|Mine");
  EXPECT_TRUE(items[0].enabled);
}

TEST_F(StartupTest, SortIsByLowerCasedNameBytewise) {
  for (const char* n : {"zeta", "Alpha", "beta", "Ärger", "_under", "Zed"})
    registry.SetText(Root::CurrentUser, kHkcuRun, n, "x");
  std::vector<std::string> names;
  for (const auto& i : List()) names.push_back(i.name);
  EXPECT_EQ(names, (std::vector<std::string>{"_under", "Alpha", "beta", "Zed", "zeta", "Ärger"}));
}

TEST_F(StartupTest, SwitchingWritesOnlyTheApprovalValue) {
  registry.SetText(Root::CurrentUser, kHkcuRun, "Spotify", "spotify.exe");
  ASSERT_FALSE(registry.HasKey(Root::CurrentUser, kApprovedRun));

  ASSERT_TRUE(SetEnabled(sys, srcs, "hkcu-run|Spotify", false));
  // The entry is not even looked up: one approval key opened for KEY_SET_VALUE.
  EXPECT_EQ(registry.Opens(), std::vector<std::string>{"HKCU|" + kApprovedRun + "|2"});
  Bytes want_off = ApprovedValue(false, clock.Now());
  ASSERT_EQ(want_off[0], 3);
  auto v = registry.Get(Root::CurrentUser, kApprovedRun, "Spotify");
  ASSERT_TRUE(v);  // the key and the value were created
  EXPECT_EQ(v->type, reg::Type::Binary);
  EXPECT_EQ(v->bytes, want_off);
  EXPECT_EQ(registry.Get(Root::CurrentUser, kHkcuRun, "Spotify")->text, "spotify.exe");
  EXPECT_FALSE(List()[0].enabled);

  ASSERT_TRUE(SetEnabled(sys, srcs, "hkcu-run|Spotify", true));
  EXPECT_EQ(registry.Get(Root::CurrentUser, kApprovedRun, "Spotify")->bytes,
            (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(List()[0].enabled);

  // Folder and 32-bit entries use their own approval keys; an entry that has gone is still switched.
  ASSERT_TRUE(SetEnabled(sys, srcs, "common-folder|Gone.lnk", false));
  EXPECT_EQ(registry.Get(Root::LocalMachine, kApprovedFolder, "Gone.lnk")->bytes[0], 3);
  ASSERT_TRUE(SetEnabled(sys, srcs, "hklm-run32|Steam|x", false));
  EXPECT_EQ(registry.Get(Root::LocalMachine, kApprovedRun32, "Steam|x")->bytes[0], 3);
}

TEST_F(StartupTest, SwitchingErrors) {
  registry.SetBinary(Root::LocalMachine, kApprovedRun, "SecurityHealth", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  registry.Deny(Root::LocalMachine, kApprovedRun);
  registry.Deny(Root::LocalMachine, kApprovedFolder);
  struct Case {
    const char* id;
    const char* message;
  } cases[] = {
      {"nobar", R"(bad startup item id "nobar")"},
      {"say \"hi\"\n", R"(bad startup item id "say \"hi\"\n")"},
      {"hkcu-runx|Spotify", R"(unknown startup source "hkcu-runx")"},
      {"|Spotify", R"(unknown startup source "")"},
      {"HKCU-RUN|Spotify", R"(unknown startup source "HKCU-RUN")"},
      {"hklm-run|SecurityHealth", "this item applies to all users; restart as admin to change it"},
      {"common-folder|x.lnk", "this item applies to all users; restart as admin to change it"},
  };
  for (const auto& c : cases) {
    auto r = SetEnabled(sys, srcs, c.id, false);
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(registry.Get(Root::LocalMachine, kApprovedRun, "SecurityHealth")->bytes[0], 2);
}

TEST_F(StartupTest, SchedulerAndStoreEntriesJoinTheList) {
  registry.SetText(Root::CurrentUser, kHkcuRun, "Zoom", "zoom.exe");
  registry.SetDword(Root::CurrentUser,
                    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\"
                    "SystemAppData\\SpotifyAB.SpotifyMusic_zpdnekdrzrea0\\SpotifyStartupTask",
                    "State", 2);
  auto items = List();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(Summary(items[0]),
            "store|SpotifyAB.SpotifyMusic_zpdnekdrzrea0\\SpotifyStartupTask|SpotifyMusic|"
            "SpotifyAB.SpotifyMusic_zpdnekdrzrea0|Microsoft Store app|user|on|-|medium|disable");
  EXPECT_EQ(items[1].name, "Zoom");
}

// What other modules rely on: the system's own List works over whatever ports Sys holds.
TEST_F(StartupTest, ListOverTheSysPorts) {
  registry.SetText(Root::CurrentUser, kHkcuRun, "Teams", "teams.exe");
  auto items = startup::List(sys);
  ASSERT_TRUE(items);
  auto teams = std::find_if(items->begin(), items->end(), [](const Item& i) { return i.id == "hkcu-run|Teams"; });
  ASSERT_NE(teams, items->end());
  EXPECT_EQ(teams->recommend, "disable");
  EXPECT_TRUE(teams->enabled);

  Sys empty;  // no ports at all: nothing, and no crash
  auto none = startup::List(empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

#ifndef _WIN32
TEST_F(StartupTest, LinuxHasNothingToSwitch) {
  for (const char* id : {"hkcu-run|Spotify", "task|\\x", "store|a\\b", "nobar"}) {
    auto r = SetEnabled(sys, id, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "not available on this system");
  }
  EXPECT_FALSE(registry.HasKey(Root::CurrentUser, kApprovedRun));
}
#endif

}  // namespace
}  // namespace vk::startup
