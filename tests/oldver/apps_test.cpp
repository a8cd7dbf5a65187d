#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "fakes/fake_clock.h"
#include "fakes/forwarding_files.h"
#include "oldver/fixture.h"
#include "platform/files.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using test::Native;
using test::Program;

std::vector<std::string> Ids(const std::vector<oldver::App>& apps) {
  std::vector<std::string> out;
  for (const auto& a : apps) out.push_back(a.id);
  return out;
}

struct Inventory : ::testing::Test, test::UninstallRegistry {
  test::TempDir dir;
};

TEST_F(Inventory, ReadsTheSourcesInOrderWithTheirValueRules) {
  registry.SetText(reg::Root::LocalMachine, std::string(Source("lm").path) + "\\Z", "DisplayName", "Zed");
  Add("cu", "Mine", {.name = "Mine", .version = "1.0"});
  Add("lm32", "{11111111-2222-3333-4444-555555555555}", {.name = "Foo", .version = "2.0", .estimated = 3});
  Add("lm", "Foo64", {.name = "Foo", .version = "2.0", .location = "  \"C:\\Apps\\Foo\"  ", .parent = "Office"});
  // Values of the wrong type read as empty or zero.
  std::string bad = std::string(Source("lm").path) + "\\Typed";
  registry.SetText(reg::Root::LocalMachine, bad, "DisplayName", "Typed");
  registry.SetDword(reg::Root::LocalMachine, bad, "DisplayVersion", 7);
  registry.SetText(reg::Root::LocalMachine, bad, "EstimatedSize", "100");
  registry.SetQword(reg::Root::LocalMachine, bad, "SystemComponent", 0);
  // A component the system hides, a key without a name, and one that cannot be opened.
  Add("lm", "Hidden", {.name = "Hidden", .system = 1});
  Add("lm", "Nameless", {.version = "1.0"});
  Add("cu", "Locked", {.name = "Locked"});
  registry.Deny(reg::Root::CurrentUser, std::string(Source("cu").path) + "\\Locked");

  auto entries = oldver::Read(registry);
  std::vector<std::string> got;
  for (const auto& e : entries) got.push_back(e.id);
  EXPECT_EQ(got, (std::vector<std::string>{"lm|Z", "lm|Foo64", "lm|Typed",
                                           "lm32|{11111111-2222-3333-4444-555555555555}", "cu|Mine"}));
  const auto& foo64 = entries[1];
  EXPECT_EQ(foo64.location, "C:\\Apps\\Foo");
  EXPECT_TRUE(foo64.has_parent);
  EXPECT_EQ(foo64.size, 0u);
  EXPECT_EQ(foo64.uninstall, "uninst.exe /S");
  EXPECT_EQ(entries[2].version, "");
  EXPECT_EQ(entries[2].size, 0u);
  EXPECT_EQ(entries[3].size, 3u * 1024);
  EXPECT_EQ(entries[3].version, "2.0");
}

TEST_F(Inventory, MissingSourcesGiveNothing) {
  EXPECT_TRUE(oldver::Read(registry).empty());
  EXPECT_TRUE(oldver::ListApps(sys).empty());
  EXPECT_TRUE(oldver::Scan(sys).empty());
}

TEST_F(Inventory, ListLeavesOutWhatIsNotAProgram) {
  Add("lm", "parent", {.name = "Foo Language Pack", .parent = "Foo"});
  Add("lm", "nouninstall", {.name = "No Uninstaller", .uninstall = ""});
  Add("lm", "kb", {.name = "Security Update for Microsoft Office 2016 (KB4484103) 64-Bit Edition"});
  Add("lm", "hotfix", {.name = "Hotfix for Foo Server"});
  Add("lm", "updatefor", {.name = "Update for Windows 10 for x64-based Systems"});
  Add("lm", "secupdate", {.name = "Security Update Rollup"});
  Add("lm", "self", {.name = "VESKARI"});
  Add("cu", "self2", {.name = "veskari"});
  Add("cu", "former", {.name = "Corvane"});
  Add("lm", "manager", {.name = "Foo Update Manager"});
  Add("lm", "updater", {.name = "Updater for Foo"});
  Add("lm", "tool", {.name = "Veskari Helper"});
  auto apps = oldver::ListApps(sys);
  auto got = Ids(apps);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"lm|manager", "lm|tool", "lm|updater"}));
}

TEST(InventoryRules, UpdateNamesAndSharedComponents) {
  EXPECT_TRUE(oldver::IsUpdateName("Update for Microsoft Office 2016 (KB5002251) 32-Bit Edition"));
  EXPECT_TRUE(oldver::IsUpdateName("HOTFIX 12"));
  EXPECT_TRUE(oldver::IsUpdateName("Foo (kb123)"));
  EXPECT_FALSE(oldver::IsUpdateName("Update"));  // "update for " needs its blank
  EXPECT_FALSE(oldver::IsUpdateName("Foo Updater"));

  struct Case {
    const char* name;
    const char* publisher;
    bool shared;
  };
  const Case cases[] = {
      {"Python 3.12.1 (64-bit)", "Python Software Foundation", true},
      {"Microsoft Visual C++ 2015-2022 Redistributable (x64)", "Microsoft Corporation", true},
      {"Notepad++", "MICROSOFT-ish Tools", true},
      {"NVIDIA Graphics Driver 551.23", "NVIDIA Corporation", true},
      {"Node.js", "Node.js Foundation", true},
      {"Handy Editor", "Rustic Software", false},  // only the name counts for keywords
      {"TrustedTool", "Foo", true},                // "rust" inside a word still matches
      {"7-Zip 23.01 (x64)", "Igor Pavlov", false},
  };
  for (const auto& c : cases) {
    oldver::Entry e;
    e.name = c.name;
    e.publisher = c.publisher;
    EXPECT_EQ(oldver::IsShared(e), c.shared) << c.name;
  }
}

TEST(InventoryRules, InstallDatesMustBeRealDates) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"20240131", "2024-01-31"},
      {" 20240131 ", "2024-01-31"},
      {"20240229", "2024-02-29"},
      {"20230229", ""},
      {"21000229", ""},
      {"20000229", "2000-02-29"},
      {"2024-01-31", ""},
      {"2024131", ""},
      {"20241301", ""},
      {"20240001", ""},
      {"20240100", ""},
      {"20240431", ""},
      {"", ""},
      {"2024013a", ""},
      {"+2024013", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(oldver::FormatDate(c.in), c.out) << c.in;
}

TEST_F(Inventory, RowsCarryTheirValues) {
  dir.Write("Foo/big.bin", std::string(5000, 'x'));
  std::string foo = Add("lm", "Foo",
                        {.name = "Foo Editor",
                         .version = "3.1",
                         .publisher = "Foo Soft",
                         .location = "\"" + dir.At("Foo") + "\"",
                         .date = "20240131",
                         .estimated = 2048});
  Add("cu", "Py",
      {.name = "Python 3.12", .version = "3.12.1", .location = "D:\\Python312", .date = "2024-01-31", .estimated = 1});
  auto apps = oldver::ListApps(sys);
  ASSERT_EQ(apps.size(), 2u);
  const auto& a = apps[0];
  EXPECT_EQ(a.id, foo);
  EXPECT_EQ(a.name, "Foo Editor");
  EXPECT_EQ(a.version, "3.1");
  EXPECT_EQ(a.publisher, "Foo Soft");
  EXPECT_EQ(a.size, 2097152u);  // the estimate wins; the folder is not measured
  EXPECT_EQ(a.install_date, "2024-01-31");
  EXPECT_FALSE(a.shared);
  EXPECT_EQ(a.drive, path::VolumeName(dir.Path()));
  EXPECT_EQ(apps[1].install_date, "");
  EXPECT_TRUE(apps[1].shared);
#ifdef _WIN32
  EXPECT_EQ(apps[1].drive, "D:");
#else
  EXPECT_EQ(apps[1].drive, "");
#endif
  EXPECT_EQ(
      oldver::ToJson(a).dump(),
      "{\"id\":\"lm|Foo\",\"name\":\"Foo Editor\",\"version\":\"3.1\",\"publisher\":\"Foo Soft\",\"size\":2097152,"
      "\"installDate\":\"2024-01-31\",\"drive\":\"" +
          Json(path::VolumeName(dir.Path())).get<std::string>() + "\",\"shared\":false}");
}

TEST_F(Inventory, FoldersWithoutAnEstimateAreMeasured) {
  dir.Write("Foo/a.bin", std::string(100, 'a'));
  dir.Write("Foo/sub/deeper/b.bin", std::string(20, 'b'));
  dir.Write("Foo/sub/empty/.keep", "");
  dir.Write("Foo/empty.txt", "");
  std::string sep(1, path::kSeparator);
  Add("lm", "Foo", {.name = "Foo", .location = dir.At("Foo") + sep + "sub" + sep + ".."});
  Add("lm", "Gone", {.name = "Gone", .location = dir.At("Gone")});
  auto apps = oldver::ListApps(sys);
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].id, "lm|Foo");
  EXPECT_EQ(apps[0].size, 120u);
  EXPECT_EQ(apps[1].size, 0u);
}

TEST_F(Inventory, MeasuringNeverEntersOrCountsLinks) {
  dir.Write("Foo/a.bin", std::string(100, 'a'));
  dir.Write("Elsewhere/huge.bin", std::string(9000, 'h'));
  std::error_code file_ec, dir_ec;
  std::filesystem::create_symlink(dir.At("Elsewhere/huge.bin"), dir.At("Foo/huge-link.bin"), file_ec);
  std::filesystem::create_directory_symlink(dir.At("Elsewhere"), dir.At("Foo/linked"), dir_ec);
  if (file_ec && dir_ec) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(oldver::DirSize(NativeFiles(), dir.At("Foo")), 100u);
}

TEST_F(Inventory, SharedRootsRelativePathsAndVolumeRootsAreNotMeasured) {
  dir.Write("ProgramFiles/x.bin", "12345");
  // Compared ignoring case, after cleaning.
  env.vars["ProgramFiles"] = dir.At("programFILES") + path::kSeparator;
  Add("lm", "pf", {.name = "In Program Files", .location = dir.At("ProgramFiles")});
  Add("lm", "root", {.name = "At A Root", .location = Native("C:\\")});
  Add("lm", "rel", {.name = "Relative", .location = "ProgramFiles"});
  for (const auto& a : oldver::ListApps(sys)) EXPECT_EQ(a.size, 0u) << a.name;

  struct Case {
    std::string path;
    bool ok;
  };
  env.vars["SystemRoot"] = Native("C:\\Windows");
  env.vars["USERPROFILE"] = Native("C:\\Users\\Ann");
  env.vars["ProgramData"] = "";
  const Case cases[] = {
      {Native("C:\\Apps\\Foo"), true},
      {Native("C:\\Apps\\Foo\\.."), true},
      {Native("C:\\Apps\\.."), false},
      {Native("C:\\"), false},
      {Native("C:\\WINDOWS\\"), false},
      {Native("C:\\Windows\\System32"), true},
      {Native("C:\\Users\\ann"), false},
      {"Apps\\Foo", false},
      {"", false},
#ifdef _WIN32
      {"D:", false},
      {"D:Apps", false},
      {"\\\\server\\share", false},
      {"\\\\server\\share\\Apps", true},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(oldver::Measurable(env, c.path), c.ok) << c.path;
}

TEST_F(Inventory, SortedBySizeThenByNameIgnoringCase) {
  Add("lm", "a", {.name = "beta", .estimated = 1});
  Add("lm", "b", {.name = "Alpha", .estimated = 1});
  Add("lm", "c", {.name = "Gamma", .estimated = 2});
  Add("lm", "d", {.name = "alpha 2", .estimated = 1});
  Add("lm", "e", {.name = "Zero"});
  auto apps = oldver::ListApps(sys);
  std::vector<std::string> names;
  for (const auto& a : apps) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Gamma", "Alpha", "alpha 2", "beta", "Zero"}));
}

// Counts how many folder listings run at the same time.
struct CountingFiles final : fakes::ForwardingFiles {
  std::atomic<int> now{0}, most{0};
  CountingFiles() : ForwardingFiles(NativeFiles()) {}
  Status Scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override {
    int n = ++now;
    for (int m = most; n > m && !most.compare_exchange_weak(m, n);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto r = real.Scan(d, fn);
    --now;
    return r;
  }
};

TEST_F(Inventory, AtMostEightFoldersAreMeasuredAtOnce) {
  CountingFiles counting;
  sys.files = &counting;
  for (int i = 0; i < 24; ++i) {
    std::string name = "App" + std::to_string(i);
    dir.Write(name + "/f.bin", std::string(static_cast<std::size_t>(i + 1), 'x'));
    Add("lm", name, {.name = name, .location = dir.At(name)});
  }
  auto apps = oldver::ListApps(sys);
  ASSERT_EQ(apps.size(), 24u);
  for (std::size_t i = 0; i < apps.size(); ++i) EXPECT_EQ(apps[i].size, 24u - i);
  EXPECT_LE(counting.most.load(), 8);
  EXPECT_GE(counting.most.load(), 2);
}

TEST_F(Inventory, UninstallLooksTheIdUpAgain) {
  commands.On("cmd.exe", fakes::FakeCommands::Exits(0));
  std::string foo = Add("lm", "Foo", {.name = "Foo", .uninstall = "MsiExec.exe /I{AAAA-1}"});
  Add("lm", "Part", {.name = "Foo Part", .parent = "Foo"});
  Add("lm", "Bare", {.name = "Bare", .uninstall = ""});
  ASSERT_EQ(Ids(oldver::ListApps(sys)), std::vector<std::string>{foo});

  EXPECT_TRUE(oldver::UninstallApp(sys, foo));
  ASSERT_EQ(commands.Runs().size(), 1u);
  EXPECT_EQ(WindowsCommandLine(commands.Runs()[0]), R"(cmd.exe /S /C "start "" /wait "MsiExec.exe" /X{AAAA-1}")");

  for (std::string id : {"lm|Part", "lm|Bare", "LM|Foo", "lm|foo", "lm|Foo ", "cu|Foo", "Foo", ""}) {
    auto r = oldver::UninstallApp(sys, id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().message, "that program is no longer listed") << id;
  }
  Remove("lm", "Foo");
  auto gone = oldver::UninstallApp(sys, foo);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "that program is no longer listed");
  EXPECT_EQ(commands.Runs().size(), 1u);
}

// The four operations through the service surface.
TEST_F(Inventory, OperationsAnswerJson) {
  fakes::FakeClock clock;
  env.SetConfigBase(dir.Path());
  sys.clock = &clock;
  auto app = NewApp(sys);
  auto none = Call(*app, "ListApps", Json::array());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null());
  auto old = Call(*app, "ScanOldVersions", Json::array());
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->is_null());

  commands.On("cmd", fakes::FakeCommands::Exits(1, "\r\nAccess is denied.\r\n"));
  Add("cu", "Foo1", {.name = "Foo Editor 1.0", .version = "1.0", .publisher = "Foo", .estimated = 1});
  Add("cu", "Foo2", {.name = "Foo Editor 2.0", .version = "2.0", .publisher = "Foo", .estimated = 2});
  auto list = Call(*app, "ListApps", Json::array());
  ASSERT_TRUE(list);
  EXPECT_EQ(
      list->dump(),
      R"([{"id":"cu|Foo2","name":"Foo Editor 2.0","version":"2.0","publisher":"Foo","size":2048,"installDate":"","drive":"","shared":false},)"
      R"({"id":"cu|Foo1","name":"Foo Editor 1.0","version":"1.0","publisher":"Foo","size":1024,"installDate":"","drive":"","shared":false}])");
  old = Call(*app, "ScanOldVersions", Json::array());
  ASSERT_TRUE(old);
  EXPECT_EQ(
      old->dump(),
      R"j([{"id":"cu|Foo1","name":"Foo Editor 1.0","version":"1.0","publisher":"Foo","size":1024,"newer":"Foo Editor 2.0 (2.0)"}])j");

  auto r = Call(*app, "UninstallApp", Json::array({"cu|Foo2"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "uninstaller failed: Access is denied.");
  r = Call(*app, "UninstallOldVersion", Json::array({"cu|Foo2"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "that program is no longer listed as an older version");
  commands.On("cmd", fakes::FakeCommands::Exits(0));
  r = Call(*app, "UninstallOldVersion", Json::array({"cu|Foo1"}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->is_null());
}

}  // namespace
}  // namespace vk
