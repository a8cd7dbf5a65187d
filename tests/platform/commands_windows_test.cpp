// The Windows command runner with real programs, under Wine or Windows.
#include <gtest/gtest.h>

#include "platform/commands.h"
#include "platform/elevation.h"
#include "platform/native.h"
#include "platform/windows/shell_start.h"
#include "support/tempdir.h"
#include "support/windows/test_tool.h"
#include "support/wine.h"

namespace vk {
namespace {

std::string WithoutCr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST(WinCommands, CollectsOutputAndExitCode) {
  Command c;
  c.program = test::TestUninstallerPath();
  c.args = {"7", "hello", "two words"};
  auto r = NativeCommands().Run(c);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->exit_code, 7u);
  EXPECT_EQ(WithoutCr(r->output), "hello two words\n");
  EXPECT_FALSE(r->timed_out);
}

TEST(WinCommands, OutputAndErrorShareOnePipe) {
  Command c;
  c.program = "cmd.exe";
  c.args = {"/S", "/C", "\"echo out& echo err 1>&2& exit /b 3\""};
  c.raw_args = true;
  auto r = NativeCommands().Run(c);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->exit_code, 3u);
  std::string out = WithoutCr(r->output);
  EXPECT_NE(out.find("out\n"), std::string::npos) << out;
  EXPECT_NE(out.find("err"), std::string::npos) << out;
}

TEST(WinCommands, KillsAtTheTimeout) {
  Command c;
  c.program = test::TestUninstallerPath();
  c.args = {"sleep", "60000"};
  c.timeout = std::chrono::milliseconds(300);
  auto r = NativeCommands().Run(c);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->timed_out);
  EXPECT_NE(r->exit_code, 0u);
}

TEST(WinCommands, MissingProgramIsAnError) {
  Command c;
  c.program = "C:\\no\\such\\program.exe";
  auto r = NativeCommands().Run(c);
  ASSERT_FALSE(r);
  EXPECT_TRUE(NotFound(r.error())) << r.error().message;
  EXPECT_FALSE(NativeCommands().Start(c));
}

TEST(WinCommands, StartDoesNotWait) {
  Command c;
  c.program = test::TestUninstallerPath();
  c.args = {"0"};
  EXPECT_TRUE(NativeCommands().Start(c));
}

// Setup's uninstall.exe asks for administrator rights in its manifest; then
// CreateProcess fails with ERROR_ELEVATION_REQUIRED for a user who did not
// start Veskari elevated. Start goes through the shell, as Explorer does.
TEST(WinCommands, StartGoesThroughTheShellWithItsFolderAndArguments) {
  if (!test_support::UnderWine() && !NativeElevation().IsAdmin())
    GTEST_SKIP() << "Windows would ask the person at the screen for administrator rights";
  test::TempDir dir;
  Command c;
  c.program = test::TestAdminChildPath();
  c.args = {"--modify", "--to=C:\\New Place"};
  c.dir = dir.Path();
  ShellStart s = ShellStartFor(c);
  EXPECT_EQ(s.verb, L"open");
  EXPECT_EQ(s.file, Widen(c.program));
  EXPECT_EQ(s.parameters, L"--modify \"--to=C:\\New Place\"");
  EXPECT_EQ(s.directory, Widen(dir.Path()));
  EXPECT_EQ(s.mask & SEE_MASK_NOASYNC, static_cast<ULONG>(SEE_MASK_NOASYNC));

  // A relative report lands in the working folder the program was given.
  test::ScopedEnvVar out_var(L"VESKARI_CHILD_OUT", "report.txt");
  test::ScopedEnvVar wait_var(L"VESKARI_CHILD_WAIT", "");
  auto started = NativeCommands().Start(c);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(test::ChildReport(dir.At("report.txt")), "no wait\n--modify\n--to=C:\\New Place\n");
}

}  // namespace
}  // namespace vk
