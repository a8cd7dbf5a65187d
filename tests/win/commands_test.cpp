// The Windows command runner with real programs, under Wine or Windows.
#include <gtest/gtest.h>

#include "platform/commands.h"
#include "platform/native.h"
#include "win/test_tool.h"

namespace vk {
namespace {

// Runs real programs through NativeCommands() and checks exit codes, captured output, the timeout
// flag and the error for a missing program. Run gives a result to inspect, while Start is checked
// only for success or failure. Carriage returns are erased before output is compared, so the
// expected text can use a bare \n.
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
  // With /S, cmd strips just the outermost quotes and runs what is left, so they are written out
  // here and raw_args is set. No space stands before the first &, because echo would print it and
  // "out\n" would not match.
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

}  // namespace
}  // namespace vk
