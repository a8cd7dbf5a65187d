#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "fakes/fake_processes.h"
#include "procs/procs.h"

namespace vk::procs {
namespace {

using fakes::FakeProcess;
using fakes::FakeVersion;

struct MonitorTest : ::testing::Test {
  fakes::FakeProcesses table;
  fakes::FakeClock clock;
  Monitor monitor{&table, &clock, 4};

  MonitorTest() {
    table.Put(0, {"System Idle Process"});
    table.Put(4, {"System", "", 0, 1 << 20});
    table.Put(1000, {"veskari.exe", "C:\\Program Files\\Veskari\\veskari.exe"});
  }

  std::vector<Process> List() {
    auto r = monitor.List();
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : std::vector<Process>{};
  }
  static const Process* Row(const std::vector<Process>& rows, std::int32_t pid) {
    for (const auto& p : rows)
      if (p.pid == pid) return &p;
    return nullptr;
  }
};

TEST_F(MonitorTest, CpuShareIsZeroFirstThenMeasuredAcrossTheMachine) {
  table.Put(200, {"worker.exe", "C:\\w\\worker.exe", 10.0, 5000});
  table.Put(300, {"idle.exe", "C:\\w\\idle.exe", 3.0, 7000});
  auto first = List();
  ASSERT_NE(Row(first, 200), nullptr);
  EXPECT_EQ(Row(first, 200)->cpu_percent, 0);
  EXPECT_EQ(Row(first, 300)->cpu_percent, 0);

  clock.AdvanceHours(2.0 / 3600);  // two seconds
  table.AddCpu(200, 1.0);          // half of one processor
  auto second = List();
  EXPECT_DOUBLE_EQ(Row(second, 200)->cpu_percent, 50.0 / 4);  // four logical processors
  EXPECT_EQ(Row(second, 300)->cpu_percent, 0);
  EXPECT_EQ(Row(second, 200)->memory_rss, 5000u);

  // A process seen for the first time shows 0 even beside measured ones.
  table.Put(400, {"new.exe", "C:\\w\\new.exe", 50.0});
  clock.AdvanceHours(1.0 / 3600);
  table.AddCpu(200, 4.0);  // four processors busy for the whole second
  auto third = List();
  EXPECT_DOUBLE_EQ(Row(third, 200)->cpu_percent, 100.0);
  EXPECT_EQ(Row(third, 400)->cpu_percent, 0);
}

TEST_F(MonitorTest, RowsFollowTheRulesForIdsNamesAndProtection) {
  table.Put(8, {"Explorer.EXE", "C:\\Windows\\explorer.exe"});
  table.Put(12, {"shellhost.exe", "C:\\Windows\\System32\\shellhost.exe"});
  table.Put(16, {"conhost.exe", "C:\\Windows\\System32\\conhost.exe"});
  table.Put(20, {"secret.exe", "", 0, 0, 0, /*name_fails=*/true});
  table.Put(24, {"gone.exe", "C:\\gone.exe", 0, 0, 0, false, /*open_fails=*/true});
  table.Put(28, {"", "C:\\blank"});
  auto rows = List();

  std::vector<std::int32_t> ids;
  for (const auto& p : rows) ids.push_back(p.pid);
  EXPECT_EQ(ids,
            (std::vector<std::int32_t>{4, 8, 12, 16, 1000}));  // 0, unreadable, unopenable and blank names left out

  const Process* system = Row(rows, 4);
  EXPECT_EQ(system->name, "System");
  EXPECT_TRUE(system->is_protected);
  EXPECT_EQ(system->related_to, "Windows kernel and drivers");
  EXPECT_EQ(system->path, "");

  EXPECT_TRUE(Row(rows, 8)->is_protected);  // protected names compare in lower case
  EXPECT_EQ(Row(rows, 8)->related_to, "Windows desktop, taskbar and File Explorer");
  EXPECT_TRUE(Row(rows, 12)->is_protected);
  EXPECT_EQ(Row(rows, 12)->related_to, "");   // protected but not described
  EXPECT_FALSE(Row(rows, 16)->is_protected);  // described but not protected
  EXPECT_EQ(Row(rows, 16)->related_to, "Console window host for a command-line program");

  const Process* own = Row(rows, 1000);
  EXPECT_TRUE(own->is_protected);  // by its ID, whatever its name
  EXPECT_EQ(own->related_to, "This app");
  EXPECT_EQ(own->path, "C:\\Program Files\\Veskari\\veskari.exe");

  EXPECT_EQ(ToJson(*own).dump(),
            R"({"pid":1000,"name":"veskari.exe","cpuPercent":0.0,"memoryRss":0,"protected":true,)"
            R"("relatedTo":"This app","vendor":"","path":"C:\\Program Files\\Veskari\\veskari.exe"})");
}

TEST_F(MonitorTest, KnownProgramsReplaceTheDescriptionButKeepTheVendor) {
  table.Put(100, {"Code.exe", "C:\\VS Code\\Code.exe"});
  table.Put(104, {"tool.exe", "C:\\tool.exe"});
  table.SetVersion(
      "C:\\VS Code\\Code.exe",
      FakeVersion::Under("040904b0", {{"FileDescription", u"Electron"}, {"CompanyName", u"Microsoft Corporation"}}));
  table.SetVersion("C:\\tool.exe",
                   FakeVersion::Under("040904b0", {{"ProductName", u"Tool Suite"}, {"CompanyName", u"Acme"}}));
  auto rows = List();
  EXPECT_EQ(Row(rows, 100)->related_to, "Visual Studio Code");
  EXPECT_EQ(Row(rows, 100)->vendor, "Microsoft Corporation");
  EXPECT_EQ(Row(rows, 104)->related_to, "Tool Suite");  // no FileDescription: the product name
  EXPECT_EQ(Row(rows, 104)->vendor, "Acme");
}

TEST_F(MonitorTest, CachesFollowTheListing) {
  table.Put(100, {"a.exe", "C:\\app\\same.exe"});
  table.Put(104, {"b.exe", "C:\\app\\same.exe"});
  table.Put(108, {"hidden.exe", "C:\\hidden.exe", 0, 0, 0, /*name_fails=*/true});
  table.SetVersion("C:\\app\\same.exe", FakeVersion::Under("040904b0", {{"FileDescription", u"Same"}}));
  List();
  int opens = table.Opens();
  EXPECT_EQ(table.VersionReads(), 2);  // same.exe once, veskari.exe once; the empty path never

  List();
  EXPECT_EQ(table.Opens(), opens);  // every handle kept, also that of the process whose name failed
  EXPECT_EQ(table.VersionReads(), 2);
  int exe_reads = table.ExeReads();

  // Gone for one listing: handle and description are dropped and looked up afresh.
  table.Remove(104);
  List();
  table.Put(104, {"c.exe", "C:\\other\\c.exe"});
  table.SetVersion("C:\\other\\c.exe", FakeVersion::Under("040904b0", {{"FileDescription", u"Other"}}));
  auto rows = List();
  EXPECT_EQ(Row(rows, 104)->related_to, "Other");
  EXPECT_EQ(table.Opens(), opens + 1);
  EXPECT_EQ(table.ExeReads(), exe_reads + 1);

  // Present in consecutive listings, a process keeps what was looked up first.
  table.Put(100, {"a.exe", "C:\\other\\c.exe"});
  EXPECT_EQ(Row(List(), 100)->related_to, "Same");
}

TEST_F(MonitorTest, EnumerationFailureFailsTheListing) {
  table.enumerate_error = Error{"EnumProcesses: Access is denied.", 5};
  auto r = monitor.List();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "EnumProcesses: Access is denied.");
}

TEST(ReadVersionInfo, UsesTheTranslationKeyElseTheDefault) {
  fakes::FakeProcesses table;
  FakeVersion german =
      FakeVersion::Under("040704e4", {{"FileDescription", u"  Werkzeug\u00e4\n"}, {"CompanyName", u"Acme GmbH"}});
  german.translation = std::vector<std::uint8_t>{0x07, 0x04, 0xe4, 0x04};
  table.SetVersion("german.exe", german);

  FakeVersion no_translation = FakeVersion::Under("040904b0", {{"FileDescription", std::u16string(u"Plain\0", 6)}});
  table.SetVersion("plain.exe", no_translation);

  FakeVersion short_translation = FakeVersion::Under("040904b0", {{"CompanyName", u"Short"}});
  short_translation.translation = std::vector<std::uint8_t>{0x07, 0x04, 0xe4};  // 3 bytes: not enough
  table.SetVersion("short.exe", short_translation);

  FakeVersion wrong_key = FakeVersion::Under("040904b0", {{"FileDescription", u"Unseen"}});
  wrong_key.translation = std::vector<std::uint8_t>{0x09, 0x04, 0xe4, 0x04};
  table.SetVersion("wrongkey.exe", wrong_key);

  FakeVersion empty = FakeVersion::Under("040904b0", {{"FileDescription", u""}, {"ProductName", u"Product"}});
  table.SetVersion("empty.exe", empty);

  struct Case {
    const char* path;
    const char* description;
    const char* company;
  } cases[] = {
      {"german.exe", "Werkzeug\xc3\xa4", "Acme GmbH"},
      {"plain.exe", "Plain", ""},
      {"short.exe", "", "Short"},
      {"wrongkey.exe", "", ""},
      {"empty.exe", "Product", ""},
      {"missing.exe", "", ""},
  };
  for (const auto& c : cases) {
    VersionInfo v = ReadVersionInfo(table, c.path);
    EXPECT_EQ(v.description, c.description) << c.path;
    EXPECT_EQ(v.company, c.company) << c.path;
  }
}

TEST(OwnChild, WindowProcessesWhoseParentsReachUsWithinSixSteps) {
  fakes::FakeProcesses table;
  table.self_pid = 1000;
  table.Put(1000, {"veskari.exe"});
  // A chain of n intermediate processes between us and the window process.
  auto chain = [&](std::int32_t base, int between, const char* name) {
    std::int32_t parent = 1000;
    for (int i = 0; i < between; ++i) {
      table.Put(base + i, {"step.exe", "", 0, 0, parent});
      parent = base + i;
    }
    table.Put(base + 50, {name, "", 0, 0, parent});
    return base + 50;
  };
  struct Case {
    const char* name;
    std::int32_t pid;
    bool own;
  } cases[] = {
      {"msedgewebview2.exe", chain(2000, 0, "msedgewebview2.exe"), true},
      {"MSEdgeWebView2.EXE", chain(3000, 5, "MSEdgeWebView2.EXE"), true},   // six reads of a parent
      {"msedgewebview2.exe", chain(4000, 6, "msedgewebview2.exe"), false},  // seven: too far
      {"msedge.exe", chain(5000, 1, "msedge.exe"), true},
      {"chrome.exe", chain(6000, 2, "chrome.exe"), true},
      {"chromium", chain(7000, 0, "chromium"), true},
      {"notepad.exe", chain(8000, 0, "notepad.exe"), false},  // only window processes count
  };
  table.Put(9050, {"msedgewebview2.exe", "", 0, 0, 4242});  // another program's web view
  table.Put(4242, {"other.exe", "", 0, 0, 0});
  table.Put(9060, {"msedgewebview2.exe", "", 0, 0, 777});  // parent gone
  for (const auto& c : cases) {
    auto h = table.Open(c.pid);
    ASSERT_TRUE(h);
    EXPECT_EQ(OwnChild(table, **h, c.name, 1000), c.own) << c.name << " " << c.pid;
  }
  for (std::int32_t pid : {9050, 9060}) {
    auto h = table.Open(pid);
    EXPECT_FALSE(OwnChild(table, **h, "msedgewebview2.exe", 1000)) << pid;
  }

  fakes::FakeClock clock;
  Monitor m(&table, &clock, 1);
  auto rows = m.List();
  ASSERT_TRUE(rows);
  int checked = 0;
  for (const auto& p : *rows) {
    if (p.pid == 2050 || p.pid == 9050) {
      EXPECT_EQ(p.is_protected, p.pid == 2050) << p.pid;  // the listing asks the same question
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2);
}

TEST(Kill, ChecksInOrderWithTheirMessages) {
  fakes::FakeProcesses table;
  table.self_pid = 1000;
  table.Put(1000, {"veskari.exe"});
  table.Put(4, {"System"});
  table.Put(100, {"notepad.exe"});
  table.Put(104, {"Notepad.exe"});
  table.Put(108, {"secret.exe", "", 0, 0, 0, /*name_fails=*/true});
  table.Put(112, {"Explorer.EXE"});
  table.Put(116, {"msedgewebview2.exe", "", 0, 0, 1000});
  table.Put(120, {"stubborn.exe", "", 0, 0, 0, false, false, Error{"Access is denied.", 5}});
  table.Put(124, {"msedgewebview2.exe", "", 0, 0, 4});
  Monitor monitor(&table, nullptr, 1);

  struct Case {
    std::int32_t pid;
    const char* name;
    const char* error;  // nullptr: ended
  } cases[] = {
      {1000, "veskari.exe", "refusing to end protected process 1000"},
      {4, "System", "refusing to end protected process 4"},
      {0, "System Idle Process", "refusing to end protected process 0"},
      {-7, "x", "refusing to end protected process -7"},
      {555, "ghost.exe", "process 555 not found"},
      {108, "secret.exe", "could not identify process 108, so it was left alone"},
      {100, "calc.exe", "process 100 is now notepad.exe, not calc.exe. The list was out of date, so nothing was ended"},
      {112, "explorer.exe", "refusing to end Explorer.EXE: Windows depends on it"},
      {116, "msedgewebview2.exe", "refusing to end msedgewebview2.exe: Veskari's own window depends on it"},
      {120, "stubborn.exe", "could not end process 120: Access is denied. (it may need admin rights)"},
      {100, "NOTEPAD.EXE", nullptr},  // letter case does not matter
      {124, "msedgewebview2.exe", nullptr},
  };
  for (const auto& c : cases) {
    auto r = monitor.Kill(c.pid, c.name);
    if (c.error) {
      ASSERT_FALSE(r) << c.pid;
      EXPECT_EQ(r.error().message, c.error);
    } else {
      EXPECT_TRUE(r) << c.pid << ": " << r.error().message;
    }
  }
  EXPECT_EQ(table.Terminated(), (std::vector<std::int32_t>{100, 124}));
  EXPECT_TRUE(table.Alive(104));
  EXPECT_TRUE(table.Alive(112));
}

TEST(Tables, HoldEveryRow) {
  EXPECT_EQ(KnownPrograms().size(), 52u);
  EXPECT_EQ(ProtectedNames().size(), 25u);
  EXPECT_EQ(KnownPrograms().at("memory compression"), "Windows compresses idle memory to save RAM");
  EXPECT_EQ(KnownPrograms().at("corvane.exe"), "This app (old name)");
  EXPECT_TRUE(ProtectedNames().contains("shellhost.exe"));
  EXPECT_FALSE(KnownPrograms().contains("shellhost.exe"));
  for (const char* described_only : {"searchindexer.exe", "conhost.exe", "spoolsv.exe", "msedge.exe"})
    EXPECT_FALSE(ProtectedNames().contains(described_only)) << described_only;
}

}  // namespace
}  // namespace vk::procs
