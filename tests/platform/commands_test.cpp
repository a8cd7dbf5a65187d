#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/commands.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

TEST(Commands, WindowsCommandLineQuotesArgumentsUnlessRaw) {
  Command c;
  c.program = R"(C:\Windows\System32\Robocopy.exe)";
  c.args = {R"(C:\Program Files\Foo)", R"(D:\Moved Programs\Foo)", "/E"};
  EXPECT_EQ(WindowsCommandLine(c),
            R"(C:\Windows\System32\Robocopy.exe "C:\Program Files\Foo" "D:\Moved Programs\Foo" /E)");
  c.program = "cmd.exe";
  c.args = {"/S", "/C", R"("start "" /wait "C:\a b\u.exe" /S")"};
  c.raw_args = true;
  EXPECT_EQ(WindowsCommandLine(c), R"(cmd.exe /S /C "start "" /wait "C:\a b\u.exe" /S")");
}

#ifndef _WIN32
Command Shell(std::string script) {
  Command c;
  c.program = "sh";
  c.args = {"-c", std::move(script)};
  return c;
}

TEST(PosixCommands, CollectsOutputAndErrorAndExitCode) {
  auto r = NativeCommands().Run(Shell("echo out; echo err >&2; echo again; exit 3"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->output, "out\nerr\nagain\n");
  EXPECT_EQ(r->exit_code, 3u);
  EXPECT_FALSE(r->timed_out);
}

TEST(PosixCommands, RunsInTheGivenFolderWithEmptyInput) {
  test::TempDir dir;
  Command c = Shell("pwd; cat; echo end");
  c.dir = dir.Path();
  auto r = NativeCommands().Run(c);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_NE(r->output.find(dir.Path() + "\n"), std::string::npos) << r->output;
  EXPECT_TRUE(r->output.ends_with("\nend\n"));
  EXPECT_EQ(r->exit_code, 0u);
}

TEST(PosixCommands, TimeoutKillsTheProgramAndWhatItStarted) {
  // The background sleep holds the pipe too; the run still ends at the timeout.
  Command c = Shell("echo started; sleep 60 & sleep 60; wait");
  c.timeout = std::chrono::milliseconds(200);
  auto r = NativeCommands().Run(c);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->output, "started\n");
  EXPECT_EQ(r->exit_code, 128u + 9u);
}

TEST(PosixCommands, MissingProgramIsAnError) {
  Command c;
  c.program = "veskari-no-such-program";
  auto r = NativeCommands().Run(c);
  ASSERT_FALSE(r);
  EXPECT_TRUE(NotFound(r.error())) << r.error().message;
  EXPECT_EQ(r.error().message, "start veskari-no-such-program: no such file or directory");
  EXPECT_FALSE(NativeCommands().Start(c));
}

TEST(PosixCommands, StartDoesNotWait) {
  test::TempDir dir;
  Command c = Shell("sleep 1; echo done > marker");
  c.dir = dir.Path();
  ASSERT_TRUE(NativeCommands().Start(c));
  EXPECT_FALSE(std::filesystem::exists(dir.At("marker")));  // still sleeping
  // It does run on its own, though.
  for (int i = 0; i < 100 && !std::filesystem::exists(dir.At("marker")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(dir.At("marker")));
}
#endif

}  // namespace
}  // namespace vk
