#include <gtest/gtest.h>

#include "oldver/fixture.h"
#include "support/tempdir.h"

namespace vk {
namespace {

using test::Native;

constexpr const char* kGuid = "{2B4BE1C0-8B2B-4C5D-9A0E-1E3F0A7B6C5D}";

TEST(Uninstaller, FindsTheExecutableToLookFor) {
  struct Case {
    std::string command;
    std::string exe;
  };
  const std::string foo = Native("C:\\Program Files\\Foo\\unins000.exe");
  const Case cases[] = {
      {"\"" + foo + "\" /SILENT", foo},
      {"  \"" + foo + "\"", foo},
      {foo + " /S", foo},
      {Native("C:\\Program Files\\Foo\\Uninstall.EXE") + " /S", Native("C:\\Program Files\\Foo\\Uninstall.EXE")},
      {Native("C:\\Foo\\setup.exe.bak\\x.exe"), Native("C:\\Foo\\setup.exe")},  // up to the first ".exe"
      {"\"" + foo, ""},                                                         // no closing quote
      {"\"\" /S", ""},                                                          // nothing between the quotes
      {"unins000.exe /S", ""},                                                  // relative: always tried
      {"MsiExec.exe /X" + std::string(kGuid), ""},
      {"\"" + Native("C:\\Windows\\System32\\MSIEXEC.EXE") + "\" /x " + kGuid, ""},
      {Native("C:\\Windows\\System32\\msiexec.exe") + " /x " + kGuid, ""},
      {"wscript //B " + Native("C:\\Foo\\remove.vbs"), ""},  // no ".exe"
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(oldver::UninstallerExe(c.command), c.exe) << c.command;
}

TEST(Uninstaller, MsiInstallSwitchBecomesUninstall) {
  const std::string g = kGuid;
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"MsiExec.exe /I" + g, "MsiExec.exe /X" + g},
      {"msiexec /i " + g, "msiexec /X " + g},
      {"  MSIEXEC.EXE   /I" + g + " /qb", "  MSIEXEC.EXE   /X" + g + " /qb"},
      {"\"C:\\Windows\\System32\\msiexec.exe\" /I" + g, "\"C:\\Windows\\System32\\msiexec.exe\" /X" + g},
      {"C:\\Windows\\System32\\MsiExec.exe /I" + g, "C:\\Windows\\System32\\MsiExec.exe /X" + g},
      {"MsiExec.exe /X" + g, "MsiExec.exe /X" + g},
      {"MsiExec.exe /qn /I" + g, "MsiExec.exe /qn /I" + g},  // /I is not the first switch
      {"MsiExec.exe /I C:\\setup.msi", "MsiExec.exe /I C:\\setup.msi"},
      {"MsiExec.exe /IX" + g, "MsiExec.exe /IX" + g},
      {"C:\\Foo\\setup.exe /I" + g, "C:\\Foo\\setup.exe /I" + g},
      {"C:\\Program Files\\x msiexec.exe /I" + g, "C:\\Program Files\\x msiexec.exe /I" + g},
  };
  for (const auto& c : cases) EXPECT_EQ(oldver::MsiUninstall(c.in), c.out) << c.in;
}

TEST(Uninstaller, QuotesTheExecutablePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"(MsiExec.exe /X{A})", R"("MsiExec.exe" /X{A})"},
      {R"(C:\Program Files\Foo\uninst.exe /S)", R"("C:\Program Files\Foo\uninst.exe" /S)"},
      {R"(  C:\Foo\Setup.EXE /uninstall  )", R"("C:\Foo\Setup.EXE" /uninstall)"},
      {R"("C:\Program Files\Foo\uninst.exe" /S)", R"("C:\Program Files\Foo\uninst.exe" /S)"},
      {R"(  "C:\Foo\u.exe")", R"("C:\Foo\u.exe")"},
      {R"(wscript //B C:\Foo\remove.vbs)", R"(wscript //B C:\Foo\remove.vbs)"},
      {R"(rundll32 C:\Foo\x.dll,Uninstall "a.exe")", R"("rundll32 C:\Foo\x.dll,Uninstall "a.exe"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(oldver::QuoteCommand(c.in), c.out) << c.in;
}

struct Launch : ::testing::Test, test::UninstallRegistry {
  test::TempDir dir;
  oldver::Entry Program(std::string uninstall) {
    oldver::Entry e;
    e.id = "lm|Foo";
    e.name = "Foo Editor";
    e.uninstall = std::move(uninstall);
    return e;
  }
  std::string Ran() {
    auto runs = commands.Runs();
    return runs.empty() ? std::string("(nothing)") : WindowsCommandLine(runs.back());
  }
};

TEST_F(Launch, RunsCmdWithExactlyThisCommandLine) {
  commands.On("cmd.exe", fakes::FakeCommands::Exits(0));
  struct Case {
    std::string uninstall;
    std::string line;
  };
  const Case cases[] = {
      {"MsiExec.exe /I" + std::string(kGuid),
       R"(cmd.exe /S /C "start "" /wait "MsiExec.exe" /X)" + std::string(kGuid) + "\""},
      {"relative dir\\uninst.exe /S", R"(cmd.exe /S /C "start "" /wait "relative dir\uninst.exe" /S")"},
      {R"("uninst.exe" /S & echo)", R"(cmd.exe /S /C "start "" /wait "uninst.exe" /S & echo")"},
      {R"(wscript //B "C:\Foo\remove.vbs")", R"(cmd.exe /S /C "start "" /wait wscript //B "C:\Foo\remove.vbs"")"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(oldver::Launch(sys, Program(c.uninstall))) << c.uninstall;
    EXPECT_EQ(Ran(), c.line);
    auto runs = commands.Runs();
    EXPECT_TRUE(runs.back().raw_args);
    EXPECT_FALSE(runs.back().timeout.has_value());  // the user may take as long as they like
  }
}

TEST_F(Launch, UnquotedPathWithBlanksIsQuotedUpToExe) {
  dir.Write("Program Files/Foo/uninst.exe", "MZ");
  std::string exe = dir.At("Program Files/Foo/uninst.exe");
  commands.On("cmd.exe", fakes::FakeCommands::Exits(0));
  ASSERT_TRUE(oldver::Launch(sys, Program(exe + " /S")));
  EXPECT_EQ(Ran(), "cmd.exe /S /C \"start \"\" /wait \"" + exe + "\" /S\"");
}

TEST_F(Launch, MissingUninstallerRunsNothing) {
  commands.On("cmd.exe", fakes::FakeCommands::Exits(0));
  std::string exe = dir.At("Gone/unins000.exe");
  for (std::string cmd : {"\"" + exe + "\" /SILENT", exe + " /S"}) {
    auto r = oldver::Launch(sys, Program(cmd));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "the uninstaller is missing (" + exe +
                  "). Windows still lists Foo Editor, but it looks already removed. This is a leftover "
                  "entry; it can be cleared from Settings > Apps if it bothers you");
  }
  EXPECT_EQ(Ran(), "(nothing)");
}

TEST_F(Launch, HowItEnded) {
  struct Case {
    std::optional<std::uint32_t> code;  // none: cmd.exe cannot be started
    std::string output;
    std::string error;  // empty: success
  };
  const std::string cancelled = "the uninstaller of Foo Editor closed without finishing. It may have been cancelled";
  const Case cases[] = {
      {0, "", ""},
      {0, "some chatter\r\n", ""},
      {1602, "", cancelled},
      {3010, " \r\n\t", cancelled},  // finished, but wants a restart: still not a clean end
      {1, "\r\nThe system cannot find the file uninst.exe.\r\n",
       "uninstaller failed: The system cannot find the file uninst.exe."},
      {std::nullopt, "", cancelled},
  };
  for (const auto& c : cases) {
    fakes::FakeCommands fresh;
    if (c.code) fresh.On("cmd.exe", fakes::FakeCommands::Exits(*c.code, c.output));
    sys.commands = &fresh;
    auto r = oldver::Launch(sys, Program("uninst.exe"));
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
    EXPECT_EQ(fresh.Runs().size(), 1u);
  }
}

}  // namespace
}  // namespace vk
