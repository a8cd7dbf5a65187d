// `veskari report` as the program runs it, over a PC of fakes: each rule in
// turn, the exit status that follows, the schema, the gate, and what the
// report must leave alone.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "auth/auth.h"
#include "auth/fake_provider.h"
#include "fakes/fake_credentials.h"
#include "platform/native.h"
#include "program/report_fixture.h"

namespace vk {
namespace {

using test::kGiB;

struct ReportTest : test::ReportFixture {};

// Each rule fires alone on a PC that has that one fault, and the exit status
// follows `actionNeeded`.
TEST_F(ReportTest, EachRuleFiresAloneAndSetsTheExitStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(test::ReportFixture&)> fault;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"nothing wrong", {}, [](test::ReportFixture&) {}, {}},
      {"a low health score", {}, [](test::ReportFixture& f) { f.LowHealth(); }, {"health-low"}},
      {"a health score of 70",
       {},
       [](test::ReportFixture& f) {
         f.LowHealth(88);
         f.TidiedDaysAgo(40);
       },
       {}},
      {"a fixed drive with less than 10 % free",
       {},
       [](test::ReportFixture& f) {
         f.info.spaces["C:"] = Space{2048 * kGiB, 150 * kGiB};
       },
       {"drive-low:C:"}},
      {"a fixed drive with less than 10 GB free",
       {},
       [](test::ReportFixture& f) {
         f.info.spaces["C:"] = Space{50 * kGiB, 9 * kGiB};
       },
       {"drive-low:C:"}},
      {"a fixed drive with 10 GB and 10 % free",
       {},
       [](test::ReportFixture& f) {
         f.info.spaces["C:"] = Space{100 * kGiB, 10 * kGiB};
       },
       {}},
      {"a full removable drive, which no rule reads",
       {},
       [](test::ReportFixture& f) {
         f.info.drive_listing.drives.push_back({"E:", "FAT32"});
         f.info.spaces["E:"] = Space{16 * kGiB, kGiB};
         f.volumes.volumes["E:"] = {f.dir.At("E"), DriveType::Removable};
       },
       {}},
      {"a large cleanup", {}, [](test::ReportFixture& f) { f.TempFiles(6 * kGiB); }, {"cleanup-large"}},
      {"driver updates, searched for", {"--drivers"}, [](test::ReportFixture&) {}, {"driver-updates"}},
      {"driver updates nobody searched for", {}, [](test::ReportFixture&) {}, {}},
      {"an unfinished move", {}, [](test::ReportFixture& f) { (void)f.PlantCutOffMove(); }, {"move-unfinished"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ReportPc f;
    c.fault(f);
    int rc = -1;
    Json report = f.ReportJson(rc, c.args);
    EXPECT_EQ(test::ActionIds(report), c.actions) << report.dump(1);
    EXPECT_EQ(report["actionNeeded"], !c.actions.empty());
    EXPECT_EQ(rc, c.actions.empty() ? 0 : program::kExitActionNeeded);
    EXPECT_EQ(test::ReportProblems(report), std::vector<std::string>{}) << report.dump(1);
    for (const char* section : program::kReportSections)
      EXPECT_TRUE(program::Readable(report[section])) << section << ": " << report[section].dump();
  }
}

// Each action says in a sentence what its rule found.
TEST_F(ReportTest, EachActionSaysWhatItFound) {
  LowHealth();
  info.spaces["C:"] = Space{50 * kGiB, 9 * kGiB};
  TempFiles(6 * kGiB);
  PlantCutOffMove();
  int rc = -1;
  Json r = ReportJson(rc, {"--drivers"});
  std::map<std::string, std::string> said;
  for (const Json& a : r["actions"]) said[a["id"].get<std::string>()] = a["message"].get<std::string>();
  EXPECT_EQ(said["health-low"], "The health score is 59 (Needs attention).");
  EXPECT_EQ(said["drive-low:C:"], "C: has 9.0 GB free of 50.0 GB (18.0 %).");
  EXPECT_TRUE(said["cleanup-large"].starts_with("A cleanup would free 6.")) << said["cleanup-large"];
  EXPECT_EQ(said["driver-updates"], "1 driver update is available.");
  EXPECT_EQ(said["move-unfinished"], "1 move is not finished.");
  EXPECT_EQ(said.size(), 5u);
  EXPECT_EQ(rc, 1);
}

// More than 5 GB, counted with whatever old files the temp folder already holds.
TEST_F(ReportTest, ACleanupOfFiveGigabytesIsNotLarge) {
  int rc = -1;
  const auto already = ReportJson(rc)["cleanup"]["reclaimable"].get<std::uint64_t>();
  ASSERT_LT(already, program::kCleanupLarge);
  TempFiles(program::kCleanupLarge - already);
  EXPECT_EQ(test::ActionIds(ReportJson(rc)), std::vector<std::string>{});
  EXPECT_EQ(rc, 0);
  TempFiles(1);
  EXPECT_EQ(test::ActionIds(ReportJson(rc)), std::vector<std::string>{"cleanup-large"});
  EXPECT_EQ(rc, 1);
}

// The sections carry what the operations answered, in the report's own shape.
TEST_F(ReportTest, SectionsHoldWhatThePageSees) {
  StartupEntries(2);
  info.drive_listing.drives.push_back({"E:", "FAT32"});
  info.spaces["E:"] = Space{16 * kGiB, kGiB};
  volumes.volumes["E:"] = {dir.At("E"), DriveType::Removable};
  TempFiles(3 * kGiB);
  int rc = -1;
  Json r = ReportJson(rc, {"--drivers"});
  EXPECT_EQ(r["version"], 1);
  EXPECT_EQ(r["veskari"], VESKARI_VERSION);
  auto generated = ParseRfc3339(r["generated"].get<std::string>());
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->unix_seconds, clock.t.unix_seconds);
  EXPECT_EQ(r["signIn"], Json({{"configured", false}, {"email", nullptr}}));
  EXPECT_EQ(r["system"]["hostname"], "pc01");
  EXPECT_EQ(r["system"]["memory"]["total"], 32 * kGiB);
  EXPECT_EQ(r["drives"]["items"],
            Json::parse(R"([{"drive":"C:","fileSystem":"NTFS","fixed":true,"size":536870912000,"free":214748364800},)"
                        R"({"drive":"E:","fileSystem":"FAT32","fixed":false,"size":17179869184,"free":1073741824}])"));
  EXPECT_GE(r["cleanup"]["reclaimable"].get<std::uint64_t>(), 3 * kGiB);
  EXPECT_EQ(r["cleanup"]["items"][0]["id"], "user-temp");
  EXPECT_GE(r["cleanup"]["items"][0]["bytes"].get<std::uint64_t>(), 3 * kGiB);
  EXPECT_EQ(r["startup"]["enabled"], 2);
  ASSERT_EQ(r["startup"]["items"].size(), 2u);
  EXPECT_EQ(r["startup"]["items"][0]["name"], "Helper 0");
  EXPECT_FALSE(r["startup"]["items"][0].contains("command"));
  EXPECT_TRUE(r["drivers"]["checkedAt"].is_string());
  EXPECT_EQ(r["drivers"]["items"][0]["title"], "Intel - Display - 31.0");
  EXPECT_EQ(r["moves"]["items"], Json::array());
  EXPECT_EQ(test::ActionIds(r), std::vector<std::string>{"driver-updates"});
  EXPECT_EQ(rc, 1);
}

// The report reads the journal and the markers and leaves them as they were:
// the record stays, and so does the copy a recovery would delete.
TEST_F(ReportTest, AnUnfinishedMoveIsReportedAndNotRecovered) {
  auto cut = PlantCutOffMove();
  const std::string before = NativeFiles().ReadFile(cut.record).value_or("");
  ASSERT_FALSE(before.empty());
  int rc = -1;
  Json r = ReportJson(rc);
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(r["moves"]["items"].size(), 1u);
  const Json& m = r["moves"]["items"][0];
  EXPECT_EQ(m["record"], cut.record);
  EXPECT_EQ(m["operation"], "move");
  EXPECT_EQ(m["install"], dir.At("C/Games/Game"));
  EXPECT_EQ(m["step"], "copying");
  EXPECT_EQ(m["ignored"], "");
  EXPECT_EQ(NativeFiles().ReadFile(cut.record).value_or(""), before);
  EXPECT_TRUE(NativeFiles().Lstat(path::Join({cut.copy, "game.exe"})));

  // What the report left alone is what a recovery acts on.
  mover::Context ctx = Mover();
  mover::Recover(ctx);
  EXPECT_FALSE(NativeFiles().Lstat(cut.record));
  EXPECT_FALSE(NativeFiles().Lstat(cut.copy));
}

// A record the mover did not write is listed with why it is ignored.
TEST_F(ReportTest, APlantedRecordIsListedAsIgnored) {
  const std::string moves = path::Join({appdir::Dir(sys), "moves"});
  ASSERT_TRUE(NativeFiles().MakeDirs(moves));
  ASSERT_TRUE(
      NativeFiles().WriteFile(path::Join({moves, "planted.json"}), R"({"id":"x","operation":"delete everything"})"));
  int rc = -1;
  Json r = ReportJson(rc);
  ASSERT_EQ(r["moves"]["items"].size(), 1u);
  EXPECT_EQ(r["moves"]["items"][0]["operation"], "delete everything");
  EXPECT_NE(r["moves"]["items"][0]["ignored"].get<std::string>().find("it has no valid id"), std::string::npos);
  EXPECT_EQ(test::ActionIds(r), std::vector<std::string>{"move-unfinished"});
  EXPECT_EQ(test::ReportProblems(r), std::vector<std::string>{});
}

// Without --drivers no search starts; with it, the report waits for its end.
TEST_F(ReportTest, OnlyDriversSearches) {
  int rc = -1;
  Json r = ReportJson(rc);
  EXPECT_TRUE(wua.criteria.empty());
  EXPECT_EQ(r["drivers"], Json({{"checkedAt", nullptr}, {"items", Json::array()}}));
  r = ReportJson(rc, {"--drivers"});
  EXPECT_EQ(wua.criteria.size(), 1u);
  EXPECT_EQ(r["drivers"]["items"].size(), 1u);
}

// A search that fails leaves its reason in the section, and the exit status alone.
TEST_F(ReportTest, AFailedSearchIsTheSectionsError) {
  sys.automation = nullptr;
  int rc = -1;
  Json r = ReportJson(rc, {"--drivers"});
  ASSERT_TRUE(r["drivers"].contains("error")) << r["drivers"];
  EXPECT_EQ(r["drivers"].size(), 1u);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(test::ReportProblems(r), std::vector<std::string>{});
}

// Where sign-in is configured and nobody is signed in, every gated section
// says so; the search is not started either.
TEST_F(ReportTest, TheGateHoldsBackWhatItGuards) {
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "fleet-client";
  LowHealth();
  PlantCutOffMove();
  int rc = -1;
  Json r = ReportJson(rc, {"--drivers"});
  EXPECT_EQ(r["signIn"], Json({{"configured", true}, {"email", nullptr}}));
  for (const char* section : {"system", "health", "drives", "cleanup", "startup", "oldVersions", "drivers", "moves"})
    EXPECT_EQ(r[section], Json({{"error", kSignInRequired}})) << section;
  EXPECT_TRUE(wua.criteria.empty());
  EXPECT_EQ(r["actions"], Json::array());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(test::ReportProblems(r), std::vector<std::string>{});
}

// Signed in through the stored sign-in, as the page's start does: the
// sections are there, and the e-mail; the token and the secret never are.
TEST_F(ReportTest, ASignedInUserIsNamedAndNoSecretIsPrinted) {
  fakes::FakeCredentials creds;
  test::FakeProvider provider{clock};
  provider.AcceptRefresh("refresh-token-1");
  ASSERT_TRUE(creds.Write(auth::kTokenService, auth::kTokenAccount, "refresh-token-1"));
  env.vars["VESKARI_OIDC_ISSUER"] = provider.Issuer();
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "veskari-test";
  env.vars["VESKARI_OIDC_CLIENT_SECRET"] = "s3cret";
  sys.http = &NativeHttp();
  sys.crypto = &NativeCrypto();
  sys.credentials = &creds;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--summary"}, {"--format", "prometheus"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Report(args), 0) << testing::PrintToString(err);
    ASSERT_FALSE(out.empty());
    for (const std::string& line : out) {
      EXPECT_EQ(line.find("refresh-token-1"), std::string::npos) << line;
      EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    }
  }
  int rc = -1;
  Json r = ReportJson(rc);
  EXPECT_EQ(r["signIn"], Json({{"configured", true}, {"email", "ada@example.org"}}));
  EXPECT_TRUE(program::Readable(r["health"])) << r["health"];
}

// Wrong calls are usage errors: status 2, nothing on standard output, the
// message and the usage on standard error.
TEST_F(ReportTest, WrongCallsAreUsageErrors) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--verbose"},       {"summary"},       {"--format"},
      {"--format", "xml"}, {"--format=yaml"}, {"--summary", "--format=prometheus"},
  };
  for (const auto& args : wrong) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Report(args), program::kExitUsage);
    EXPECT_TRUE(out.empty());
    ASSERT_GE(err.size(), 2u);
    EXPECT_TRUE(err[0].starts_with("report: ")) << err[0];
    EXPECT_EQ(err.back(), program::kUsageText);
  }
}

TEST(ReportOptions, FormsOfTheFlags) {
  using program::ReportFormat;
  struct Case {
    std::vector<std::string> args;
    ReportFormat format;
    bool drivers;
  };
  const Case cases[] = {
      {{}, ReportFormat::Json, false},
      {{"--format", "json"}, ReportFormat::Json, false},
      {{"--format=prometheus"}, ReportFormat::Prometheus, false},
      {{"--drivers", "--format", "prometheus"}, ReportFormat::Prometheus, true},
      {{"--summary"}, ReportFormat::Summary, false},
      {{"--format=json", "--summary", "--drivers"}, ReportFormat::Summary, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"veskari", "report"});
    auto o = program::ParseReportOptions(args);
    ASSERT_TRUE(o) << testing::PrintToString(c.args) << ": " << o.error().message;
    EXPECT_EQ(o->format, c.format) << testing::PrintToString(c.args);
    EXPECT_EQ(o->search_drivers, c.drivers) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace vk
