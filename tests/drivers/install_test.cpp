#include <gtest/gtest.h>

#include "drivers/drivers.h"
#include "drivers/wua.h"
#include "fakes/fake_commands.h"

namespace vk::drivers {
namespace {

using test::FakeUpdate;
using test::RestorePoints;
using test::Wua;

struct Install : ::testing::Test {
  Wua wua;
  fakes::FakeCommands commands;
  Sys sys;
  std::vector<std::string> events;

  Install() {
    sys.automation = &wua.automation;
    sys.commands = &commands;
    commands.On("powershell.exe", RestorePoints(7));
  }
  void TearDown() override {
    EXPECT_EQ(wua.automation.Live(), 0);
    EXPECT_FALSE(wua.automation.Leaked());
  }
  Installation Run(std::vector<std::string> ids) {
    return InstallUpdates(sys, ids, [this](const Progress& p) { events.push_back(ToJson(p).dump()); });
  }
};

TEST_F(Install, ChosenUpdatesWithAcceptedTermsAreInstalledAfterARestorePoint) {
  wua.Offer({Wua::Update({"id-a", "Alpha driver", true}), Wua::Update({"id-b", "Beta driver", false}),
             Wua::Update({"id-c", "Not chosen", true})});
  auto done = Run({"id-a", "id-b"});
  ASSERT_TRUE(done.status) << done.status.error().message;
  EXPECT_EQ(events, (std::vector<std::string>{R"({"stage":"restore","count":2})", R"({"stage":"download","count":1})",
                                              R"({"stage":"install","count":1})"}));
  EXPECT_EQ(wua.added, std::vector<std::string>{"Alpha driver"});
  EXPECT_EQ(ToJson(done.result).dump(),
            R"({"installed":["Alpha driver"],"failed":null,"skipped":["Beta driver"],"rebootRequired":false,)"
            R"("restorePoint":true})");

  // The newest restore point before and after the checkpoint.
  auto runs = commands.Runs();
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& r : runs) EXPECT_EQ(r.program, "powershell.exe");
  EXPECT_EQ(runs[1].args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                                    "Checkpoint-Computer -Description 'Veskari: before driver update' "
                                                    "-RestorePointType MODIFY_SETTINGS -ErrorAction Stop"}));
  EXPECT_EQ(runs[1].timeout, std::chrono::milliseconds(90000));
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(runs[i].args,
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                        "$n=0;Get-ComputerRestorePoint -ErrorAction Stop|ForEach-Object{if("
                                        "$_.SequenceNumber -gt $n){$n=$_.SequenceNumber}};$n"}));
    EXPECT_EQ(runs[i].timeout, std::chrono::milliseconds(30000));
  }
  // The search was made again, and the collection went to both downloader and installer.
  EXPECT_EQ(wua.criteria, std::vector<std::string>{"IsInstalled=0 and Type='Driver' and IsHidden=0"});
  ASSERT_EQ(wua.downloader->puts.size(), 1u);
  EXPECT_EQ(wua.downloader->puts[0].first, "Updates");
  ASSERT_EQ(wua.installer->puts.size(), 1u);
}

TEST_F(Install, NothingInstallableStopsAfterTheRestorePoint) {
  wua.Offer({Wua::Update({"id-b", "Beta driver", false}), Wua::Update({"", "No identity", true})});
  // Gone from the offers, not accepted, and an empty id that must not pick the update without identity.
  auto done = Run({"id-gone", "id-b", ""});
  ASSERT_TRUE(done.status);
  EXPECT_EQ(events, std::vector<std::string>{R"({"stage":"restore","count":3})"});
  EXPECT_TRUE(wua.added.empty());
  EXPECT_EQ(ToJson(done.result).dump(),
            R"({"installed":null,"failed":null,"skipped":["Beta driver"],"rebootRequired":false,"restorePoint":true})");
  EXPECT_FALSE(wua.downloader->Value("Updates"));
}

TEST_F(Install, PerUpdateResultCodesDecide) {
  wua.Offer({Wua::Update({"id-a", "Alpha", true}), Wua::Update({"id-b", "Beta", true}),
             Wua::Update({"id-c", "Gamma", true})});
  wua.per_update = {3, 4, 2};
  wua.install->Set("RebootRequired", true);
  auto done = Run({"id-c", "id-b", "id-a"});
  ASSERT_TRUE(done.status);
  // Titles keep the order of the walk, and index i of the results is the i-th title.
  EXPECT_EQ(wua.added, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(done.result.installed, (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_EQ(done.result.failed, std::vector<std::string>{"Beta"});
  EXPECT_TRUE(done.result.reboot_required);
}

TEST_F(Install, AnUnreadableUpdateResultCountsAsFailed) {
  wua.Offer({Wua::Update({"id-a", "Alpha", true}), Wua::Update({"id-b", "Beta", true})});
  wua.install->members.erase("getupdateresult");
  wua.install->Fail("GetUpdateResult", Error{"Not implemented", 0x80004001});
  auto done = Run({"id-a", "id-b"});
  ASSERT_TRUE(done.status);
  EXPECT_EQ(done.result.failed, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_TRUE(done.result.installed.empty());
}

TEST_F(Install, DownloadAndInstallFailures) {
  wua.Offer({Wua::Update({"id-a", "Alpha", true})});
  wua.download->Set("ResultCode", std::int32_t{4});
  auto done = Run({"id-a"});
  ASSERT_FALSE(done.status);
  EXPECT_EQ(done.status.error().message,
            "Windows Update couldn't download the drivers (result code 4). Check your connection and try again");
  EXPECT_TRUE(done.result.restore_point);
  EXPECT_EQ(events.size(), 2u);  // restore, download; no install

  wua.download->Set("ResultCode", std::int32_t{3});
  wua.installer->members.erase("install");
  wua.installer->Fail("Install", Error{"Exception from HRESULT: 0x80240016", 0x80240016});
  done = Run({"id-a"});
  EXPECT_EQ(done.status.error().message,
            "Install failed: Windows Update is busy or a restart is pending. Restart the PC and try again "
            "(Exception from HRESULT: 0x80240016)");

  wua.downloader->members.erase("download");
  wua.downloader->Fail("Download", Error{"Unspecified error", 0x80004005});
  done = Run({"id-a"});
  EXPECT_EQ(done.status.error().message, "Download failed: Unspecified error");

  wua.session->Fail("CreateUpdateDownloader", Error{"Access is denied.", 5});
  EXPECT_EQ(Run({"id-a"}).status.error().message, "Access is denied.");

  wua.automation.classes.erase("Microsoft.Update.UpdateColl");
  EXPECT_EQ(Run({"id-a"}).status.error().message, "Invalid class string");

  wua.searcher->Fail("Search", Error{"0x8024402C", 0x8024402C});
  EXPECT_EQ(Run({"id-a"}).status.error().message,
            "Windows Update search failed: couldn't reach Windows Update. Check your internet connection (0x8024402C)");
}

TEST_F(Install, ASkippedRestorePointIsReportedAsSuch) {
  wua.Offer({Wua::Update({"id-a", "Alpha", true})});
  commands.On("powershell.exe", RestorePoints(41, true));
  auto done = Run({"id-a"});
  ASSERT_TRUE(done.status);
  EXPECT_FALSE(done.result.restore_point);
  EXPECT_EQ(done.result.restore_note, kRecentRestorePoint);
  EXPECT_EQ(done.result.installed, std::vector<std::string>{"Alpha"});
}

TEST_F(Install, ARestorePointThatFailsDoesNotStopTheInstallation) {
  wua.Offer({Wua::Update({"id-a", "Alpha", true})});
  const std::pair<const char*, fakes::FakeCommands::Handler> cases[] = {
      {"exit 1", fakes::FakeCommands::Exits(1, "Checkpoint-Computer : System Restore is off")},
      {"killed at the limit",
       [](const Command& c) -> Result<CommandResult> {
         if (c.args.at(3) == kRestorePointScript) {
           EXPECT_EQ(c.timeout, std::chrono::milliseconds(90000));
         }
         return CommandResult{1, "", true};
       }},
      {"timed out with exit 0",
       [](const Command&) -> Result<CommandResult> {
         return CommandResult{0, "", true};
       }},
      {"no PowerShell", nullptr},
  };
  for (const auto& [name, handler] : cases) {
    fakes::FakeCommands runner;
    if (handler) runner.On("powershell.exe", handler);
    sys.commands = &runner;
    auto done = Run({"id-a"});
    EXPECT_TRUE(done.status) << name;
    EXPECT_FALSE(done.result.restore_point) << name;
    EXPECT_EQ(done.result.installed, std::vector<std::string>{"Alpha"}) << name;
  }
  sys.commands = &commands;
}

// Windows skips a restore point when one was made in the last 24 hours and
// PowerShell still ends with 0: only a newer newest point counts as made.
TEST(RestorePointDecision, ComparesTheNewestPointBeforeAndAfter) {
  struct Case {
    const char* name;
    std::vector<CommandResult> answers;  // newest before, checkpoint, newest after
    bool made;
    std::string note;
  };
  const Case cases[] = {
      {"a new point", {{0, "41\r\n"}, {0, ""}, {0, "42\r\n"}}, true, ""},
      {"the first point", {{0, "0"}, {0, ""}, {0, "1"}}, true, ""},
      {"skipped for a recent one",
       {{0, "41"},
        {0,
         "WARNING: A new system restore point cannot be created because one has already been created "
         "within the past 1440 minutes."},
        {0, "41"}},
       false,
       kRecentRestorePoint},
      {"none before or after", {{0, "0"}, {0, ""}, {0, "0"}}, false, ""},
      {"the checkpoint failed", {{0, "41"}, {1, "System Restore is off"}}, false, ""},
      {"the checkpoint was killed", {{0, "41"}, {0, "", true}}, false, ""},
      {"newest unreadable before", {{1, "Access denied"}, {0, ""}, {0, "42"}}, false, ""},
      {"newest unreadable after", {{0, "41"}, {0, ""}, {0, "forty-two"}}, false, ""},
      {"nothing printed after", {{0, "41"}, {0, ""}, {0, ""}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeCommands commands;
    std::size_t next = 0;
    commands.On("powershell.exe", [&](const Command&) -> Result<CommandResult> { return c.answers.at(next++); });
    Sys sys;
    sys.commands = &commands;
    RestorePoint got = CreateRestorePoint(sys);
    EXPECT_EQ(got.made, c.made);
    EXPECT_EQ(got.note, c.note);
    EXPECT_EQ(next, c.answers.size());
  }
}

TEST(RestorePointDecision, TheNoteGoesBesideRestorePointOnlyWhenThereIsOne) {
  InstallResult r;
  r.restore_note = kRecentRestorePoint;
  EXPECT_EQ(ToJson(r).dump(),
            R"({"installed":null,"failed":null,"skipped":null,"rebootRequired":false,"restorePoint":false,)"
            R"("restoreNote":"Windows made no new restore point because one was made in the last 24 )"
            R"(hours; that one still protects this change."})");
  r.restore_note.clear();
  EXPECT_FALSE(ToJson(r).contains("restoreNote"));
}

TEST(Metered, OnlyAFixedOrVariableCostCounts) {
  const std::pair<const char*, bool> outputs[] = {{"3\r\n", true}, {"2", true},   {"1", false},   {"0", false},
                                                  {"", false},     {"23", false}, {" 2 \n", true}};
  for (auto [out, want] : outputs) {
    fakes::FakeCommands commands;
    commands.On("powershell.exe", fakes::FakeCommands::Exits(0, out));
    Sys sys;
    sys.commands = &commands;
    EXPECT_EQ(OnMeteredConnection(sys), want) << out;
    auto runs = commands.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args.at(3),
              "$null=[Windows.Networking.Connectivity.NetworkInformation,Windows.Networking.Connectivity,ContentType="
              "WindowsRuntime];$p=[Windows.Networking.Connectivity.NetworkInformation]::GetInternetConnectionProfile();"
              "if($p){[int]$p.GetConnectionCost().NetworkCostType}else{0}");
    EXPECT_EQ(runs[0].timeout, std::chrono::milliseconds(10000));
  }
  fakes::FakeCommands failing;
  Sys sys;
  sys.commands = &failing;
  EXPECT_FALSE(OnMeteredConnection(sys));  // no PowerShell
  failing.On("powershell.exe", fakes::FakeCommands::Exits(1, "3"));
  EXPECT_FALSE(OnMeteredConnection(sys));
  failing.On("powershell.exe", [](const Command&) -> Result<CommandResult> { return CommandResult{0, "3", true}; });
  EXPECT_FALSE(OnMeteredConnection(sys));
}

}  // namespace
}  // namespace vk::drivers
