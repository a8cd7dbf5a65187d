#include <gtest/gtest.h>

#include <limits>

#include "oldver/fixture.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using test::Program;
using V = std::vector<std::int64_t>;

TEST(OldVersions, ParsesEveryRunOfDigits) {
  struct Case {
    const char* in;
    V out;
  };
  const Case cases[] = {
      {"1.2.3", {1, 2, 3}},
      {"v2.10b", {2, 10}},
      {"2024.01 build 0007", {2024, 1, 7}},
      {"", {}},
      {"beta", {}},
      {"9223372036854775807", {std::numeric_limits<std::int64_t>::max()}},
      {"1.9223372036854775808", {}},     // one run too large spoils the whole version
      {"1.23456789012345678901", {}},    // 20 digits
      {"00000000000000000000001", {1}},  // long, but it fits
      {"\xd9\xa3.4", {4}},               // only ASCII digits count
  };
  for (const auto& c : cases) EXPECT_EQ(oldver::ParseVersion(c.in), c.out) << c.in;
}

TEST(OldVersions, ComparesNumberByNumber) {
  struct Case {
    V a, b;
    int want;
  };
  const Case cases[] = {
      {{1, 2}, {1, 2, 0}, 0}, {{1, 10}, {1, 9}, 1}, {{1, 9}, {1, 10}, -1}, {{2}, {1, 99, 99}, 1},
      {{1}, {1, 0, 1}, -1},   {{}, {}, 0},          {{0}, {}, 0},          {{3, 0, 0, 1}, {3}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oldver::CmpVersion(c.a, c.b), c.want);
    EXPECT_EQ(oldver::CmpVersion(c.b, c.a), -c.want);
  }
}

TEST(OldVersions, Architectures) {
  EXPECT_EQ(oldver::Arch("Foo (x86)"), "x86");
  EXPECT_EQ(oldver::Arch("Foo 32-bit"), "x86");
  EXPECT_EQ(oldver::Arch("Foo 32 BIT x64"), "x86");  // 32-bit is looked for first
  EXPECT_EQ(oldver::Arch("Foo (X64)"), "x64");
  EXPECT_EQ(oldver::Arch("Foo 64-bit"), "x64");
  EXPECT_EQ(oldver::Arch("Foo 64 bit"), "x64");
  EXPECT_EQ(oldver::Arch("Foo 64"), "");
}

TEST(OldVersions, GroupKeys) {
  struct Case {
    const char* name;
    const char* publisher;
    const char* key;
  };
  const Case cases[] = {
      {"Foo Editor 2.1 (x64)", " Foo Soft ", "foo soft|foo editor|x64"},
      {"Foo Editor v3.0b", "Foo Soft", "foo soft|foo editor|"},
      {"FOO-Editor_2024", "", "|foo editor 2024|"},  // no word boundary before "2024": it stays
      {"Notepad++ 8.6.2 (64-bit)", "Don Ho", "don ho|notepad++|x64"},
      {"C# Studio 2.0.1", "Acme", "acme|c# studio|"},
      {"XY 1.0", "Acme", ""},  // stem of two letters
      {"Xyz 1.0", "Acme", "acme|xyz|"},
      {"\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 2.0", "Acme", ""},  // no letters a to z left
      {"Caf\xc3\xa9 Tools 1.0", "Acme", "acme|caf tools|"},
      {"Foo Runtime 3.1", "Acme", ""},
      {"Acme SDK 10", "Acme", ""},
      {"Printer Driver 2", "Acme", ""},
      {"Foo Editor 2", "MicroSoft Corporation", ""},
  };
  for (const auto& c : cases) {
    oldver::Entry e;
    e.name = c.name;
    e.publisher = c.publisher;
    e.uninstall = "uninst.exe";
    EXPECT_EQ(oldver::GroupKey(e), c.key) << c.name;
  }
  oldver::Entry e;
  e.name = "Foo Editor 2";
  e.uninstall = "uninst.exe";
  e.has_parent = true;
  EXPECT_EQ(oldver::GroupKey(e), "");
  e.has_parent = false;
  e.uninstall = "";
  EXPECT_EQ(oldver::GroupKey(e), "");
}

// The regular expressions would overflow the stack on text this long.
TEST(OldVersions, OverlongTextIsNotMatched) {
  oldver::Entry e;
  e.name = "Foo " + std::string(100000, 'x') + " 1.0";
  e.uninstall = "u.exe";
  EXPECT_EQ(oldver::GroupKey(e), "");
  EXPECT_EQ(oldver::ParseVersion(std::string(100000, '1')), V{});
  std::string msi = "MsiExec.exe" + std::string(100000, ' ') + "/I{A}";
  EXPECT_EQ(oldver::MsiUninstall(msi), msi);
  e.name = std::string(1000, 'y') + " 2.0";
  EXPECT_EQ(oldver::GroupKey(e), "|" + std::string(1000, 'y') + "|");
}

struct OldVersionScan : ::testing::Test, test::UninstallRegistry {
  test::TempDir dir;
  std::vector<oldver::Old> Found() { return oldver::Find(oldver::Read(registry)); }
};

TEST_F(OldVersionScan, OffersOlderVersionsOfTheSameProgram) {
  Add("lm", "foo2", {.name = "Foo Editor 2.1 (x64)", .version = "2.1", .publisher = "Foo Soft", .estimated = 10});
  Add("lm", "foo3", {.name = "Foo Editor 3.0 (x64)", .version = "3.0", .publisher = "Foo Soft", .estimated = 20});
  auto olds = Found();
  ASSERT_EQ(olds.size(), 1u);
  EXPECT_EQ(olds[0].id, "lm|foo2");
  EXPECT_EQ(olds[0].name, "Foo Editor 2.1 (x64)");
  EXPECT_EQ(olds[0].version, "2.1");
  EXPECT_EQ(olds[0].publisher, "Foo Soft");
  EXPECT_EQ(olds[0].size, 10240u);
  EXPECT_EQ(olds[0].newer, "Foo Editor 3.0 (x64) (3.0)");
}

TEST_F(OldVersionScan, NothingOfferedWithoutAClearlyOlderSibling) {
  // Different architectures.
  Add("lm", "a1", {.name = "Foo Editor 2.1", .version = "2.1", .publisher = "Foo"});
  Add("lm", "a2", {.name = "Foo Editor 3.0 (x64)", .version = "3.0", .publisher = "Foo"});
  // Equal versions under both views.
  Add("lm", "b", {.name = "Bar Tool", .version = "1.2", .publisher = "Bar"});
  Add("lm32", "b", {.name = "Bar Tool", .version = "1.2.0", .publisher = "Bar"});
  // Versions without numbers or too large to read.
  Add("lm", "c1", {.name = "Baz", .version = "1.0", .publisher = "Baz"});
  Add("lm", "c2", {.name = "Baz", .version = "beta", .publisher = "Baz"});
  Add("lm", "c3", {.name = "Baz", .version = "2.12345678901234567890", .publisher = "Baz"});
  // Shared components and Microsoft software.
  Add("lm", "d1", {.name = "Acme Runtime 1.0", .version = "1.0", .publisher = "Acme"});
  Add("lm", "d2", {.name = "Acme Runtime 2.0", .version = "2.0", .publisher = "Acme"});
  Add("lm", "e1", {.name = "Paint Tool 1.0", .version = "1.0", .publisher = "MICROSOFT"});
  Add("lm", "e2", {.name = "Paint Tool 2.0", .version = "2.0", .publisher = "MICROSOFT"});
  // Short stems, other publishers, parents and programs without an uninstaller.
  Add("lm", "f1", {.name = "XY 1.0", .version = "1.0", .publisher = "XY"});
  Add("lm", "f2", {.name = "XY 2.0", .version = "2.0", .publisher = "XY"});
  Add("lm", "g1", {.name = "Qux 1.0", .version = "1.0", .publisher = "One"});
  Add("lm", "g2", {.name = "Qux 2.0", .version = "2.0", .publisher = "Two"});
  Add("lm", "h1", {.name = "Quux 1.0", .version = "1.0", .publisher = "Q", .parent = "Quux"});
  Add("lm", "h2", {.name = "Quux 2.0", .version = "2.0", .publisher = "Q"});
  Add("lm", "i1", {.name = "Corge 1.0", .version = "1.0", .publisher = "C", .uninstall = ""});
  Add("lm", "i2", {.name = "Corge 2.0", .version = "2.0", .publisher = "C"});
  EXPECT_TRUE(Found().empty());
}

TEST_F(OldVersionScan, ThreeVersionsGiveTwoRecords) {
  Add("cu", "v15", {.name = "Zap 1.5", .version = "1.5", .publisher = "Zap"});
  Add("cu", "v20", {.name = "Zap 2.0", .version = "2.0", .publisher = "Zap"});
  Add("cu", "v10", {.name = "Zap 1.0", .version = "1.0", .publisher = "Zap"});
  auto olds = Found();
  ASSERT_EQ(olds.size(), 2u);
  EXPECT_EQ(olds[0].id, "cu|v10");  // equal sizes: by name
  EXPECT_EQ(olds[1].id, "cu|v15");
  EXPECT_EQ(olds[0].newer, "Zap 2.0 (2.0)");
  EXPECT_EQ(olds[1].newer, "Zap 2.0 (2.0)");
}

TEST_F(OldVersionScan, FirstOfEqualNewestNamesTheGroup) {
  Add("lm", "new1", {.name = "Zip Tool 2.0", .version = "2.0", .publisher = "Zip"});
  Add("lm", "new2", {.name = "Zip Tool", .version = "2.0.0", .publisher = "Zip"});
  Add("lm", "old", {.name = "Zip Tool 1.0", .version = "1.0", .publisher = "Zip"});
  auto olds = Found();
  ASSERT_EQ(olds.size(), 1u);
  EXPECT_EQ(olds[0].id, "lm|old");
  EXPECT_EQ(olds[0].newer, "Zip Tool 2.0 (2.0)");
}

TEST(OldVersionFind, NewerIsTrimmed) {
  oldver::Entry a{.id = "x|1", .name = "Fizz 1", .version = "1", .uninstall = "u.exe"};
  oldver::Entry b{.id = "x|2", .name = "  Fizz", .version = "2", .uninstall = "u.exe"};
  auto olds = oldver::Find({a, b});
  ASSERT_EQ(olds.size(), 1u);
  EXPECT_EQ(olds[0].newer, "Fizz (2)");
}

TEST_F(OldVersionScan, ScanMeasuresOlderVersionsAndSortsAgain) {
  dir.Write("Old1/a.bin", std::string(3000, 'a'));
  dir.Write("Old2/sub/b.bin", std::string(100, 'b'));
  Add("lm", "n", {.name = "Blip 3.0", .version = "3.0", .publisher = "B", .location = dir.At("New"), .estimated = 1});
  Add("lm", "o1", {.name = "Blip 1.0", .version = "1.0", .publisher = "B", .location = dir.At("Old1")});
  Add("lm", "o2", {.name = "Blip 2.0", .version = "2.0", .publisher = "B", .location = "\"" + dir.At("Old2") + "\""});
  Add("lm", "o3", {.name = "Blip 2.5", .version = "2.5", .publisher = "B", .location = dir.At("Old1"), .estimated = 2});
  Add("lm", "o4", {.name = "Blip 0.5", .version = "0.5", .publisher = "B", .location = "Old1"});
  auto olds = oldver::Scan(sys);
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& o : olds) got.emplace_back(o.id, o.size);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{
                     {"lm|o1", 3000}, {"lm|o3", 2048}, {"lm|o2", 100}, {"lm|o4", 0}}));
}

TEST_F(OldVersionScan, UninstallOnlyWhileStillAnOlderVersion) {
  commands.On("cmd.exe", fakes::FakeCommands::Exits(0));
  std::string old_id = Add("lm", "o",
                           {.name = "Blip 1.0",
                            .version = "1.0",
                            .publisher = "B",
                            .uninstall = "\"C:\\Program Files\\Blip\\unins.exe\" /S"});
  std::string new_id = Add("lm", "n", {.name = "Blip 2.0", .version = "2.0", .publisher = "B"});
  Add("lm", "lone", {.name = "Lone 1.0", .version = "1.0", .publisher = "L"});

  for (std::string id : {new_id, std::string("lm|lone"), std::string("lm|missing")}) {
    auto r = oldver::Uninstall(sys, id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().message, "that program is no longer listed as an older version");
  }
  EXPECT_TRUE(commands.Runs().empty());

#ifdef _WIN32
  // The uninstaller's file is not there.
  auto missing = oldver::Uninstall(sys, old_id);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("the uninstaller is missing (C:\\Program Files\\Blip\\unins.exe)"));
  EXPECT_TRUE(commands.Runs().empty());
#else
  // The uninstaller's path is not absolute here, so it is not looked for.
  ASSERT_TRUE(oldver::Uninstall(sys, old_id));
  ASSERT_EQ(commands.Runs().size(), 1u);
  EXPECT_EQ(WindowsCommandLine(commands.Runs()[0]),
            R"(cmd.exe /S /C "start "" /wait "C:\Program Files\Blip\unins.exe" /S")");
#endif

  // Once the newer version is gone, the older one is the newest.
  Remove("lm", "n");
  auto r = oldver::Uninstall(sys, old_id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "that program is no longer listed as an older version");
}

}  // namespace
}  // namespace vk
