// Starting programs for the user: not waiting, arguments intact, nothing of
// this process handed down.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "platform/native.h"
#include "platform/shell.h"
#include "platform/windows/win.h"
#include "support/tempdir.h"
#include "support/windows/test_tool.h"

namespace vk {
namespace {

using test::ChildReport;
using test::ScopedEnvVar;
using test::TestChildPath;

// A name no other run shares, for the event the child waits for.
std::string EventName() {
  return Strf("veskari-test-%lu-%lu", static_cast<unsigned long>(GetCurrentProcessId()),
              static_cast<unsigned long>(GetTickCount()));
}

struct Release {
  std::string name = EventName();
  Handle event{CreateEventW(nullptr, TRUE, FALSE, Widen(name).c_str())};
};

TEST(WinShell, StartReturnsWhileTheProgramStillRuns) {
  test::TempDir dir;
  std::string out = dir.At("out.txt");
  Release release;
  ASSERT_TRUE(release.event.h);
  ScopedEnvVar out_var(L"VESKARI_CHILD_OUT", out);
  ScopedEnvVar wait_var(L"VESKARI_CHILD_WAIT", release.name);

  // The child ends only once released; a Start that waited would return after
  // the child gave up, with "timed out" in its report.
  auto started = NativeShell().Start(TestChildPath(), {});
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(GetFileAttributesW(Widen(out).c_str()), INVALID_FILE_ATTRIBUTES);
  SetEvent(release.event.h);
  EXPECT_EQ(ChildReport(out), "released\n");
}

TEST(WinShell, ArgumentsArriveEachAsOne) {
  test::TempDir dir;
  std::string out = dir.At("out.txt");
  ScopedEnvVar out_var(L"VESKARI_CHILD_OUT", out);
  ScopedEnvVar wait_var(L"VESKARI_CHILD_WAIT", "");
  const std::vector<std::string> args = {"plain",      "with space",   "",         "say \"hi\"",      "C:\\My Dir\\",
                                         "a\\\\\"b c", "trailing\\\\", "ü ß 日本", "/select,C:\\a b", "%PATH%"};
  auto started = NativeShell().Start(TestChildPath(), args);
  ASSERT_TRUE(started) << started.error().message;
  std::string want = "no wait\n";
  for (const auto& a : args) want += a + "\n";
  EXPECT_EQ(ChildReport(out), want);
}

TEST(WinShell, ProgramGetsNoHandleOfOurs) {
  // The write end of a pipe, inheritable: once we close our copy, the pipe
  // reads as broken unless the running child holds one too.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, &sa, 0));
  Handle read_end(r), write_end(w);

  test::TempDir dir;
  std::string out = dir.At("out.txt");
  Release release;
  ASSERT_TRUE(release.event.h);
  ScopedEnvVar out_var(L"VESKARI_CHILD_OUT", out);
  ScopedEnvVar wait_var(L"VESKARI_CHILD_WAIT", release.name);
  auto started = NativeShell().Start(TestChildPath(), {});
  ASSERT_TRUE(started) << started.error().message;

  write_end = Handle();
  DWORD avail = 0;
  BOOL peeked = PeekNamedPipe(read_end.h, nullptr, 0, nullptr, &avail, nullptr);
  DWORD err = GetLastError();
  SetEvent(release.event.h);
  // The child was still waiting when we looked.
  EXPECT_EQ(ChildReport(out), "released\n");
  EXPECT_FALSE(peeked);
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST(WinShell, BareNameIsLookedUpOnThePathOnly) {
  test::TempDir dir;
  std::string out = dir.At("out.txt");
  ScopedEnvVar out_var(L"VESKARI_CHILD_OUT", out);
  ScopedEnvVar wait_var(L"VESKARI_CHILD_WAIT", "");
  std::string tools = winpath::Dir(TestChildPath());

  // In the current folder but not on the path: not found, so a program
  // planted where the user happens to be is never run.
  wchar_t cwd[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, cwd);
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(tools).c_str()));
  auto planted = NativeShell().Start("test_child.exe", {"from cwd"});
  SetCurrentDirectoryW(std::wstring(cwd, n).c_str());
  ASSERT_FALSE(planted);
  EXPECT_NE(planted.error().message.find("test_child.exe"), std::string::npos) << planted.error().message;

  {
    ScopedEnvVar path_var(L"PATH", tools + ";C:\\windows\\system32");
    auto started = NativeShell().Start("test_child.exe", {"from path"});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(ChildReport(out), "no wait\nfrom path\n");
    ASSERT_TRUE(DeleteFileW(Widen(out).c_str()));
    // Named without ".exe", as a user types it.
    started = NativeShell().Start("test_child", {"without .exe"});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(ChildReport(out), "no wait\nwithout .exe\n");
  }

  auto missing = NativeShell().Start("veskari-no-such-program.exe", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("veskari-no-such-program.exe"), std::string::npos) << missing.error().message;
}

}  // namespace
}  // namespace vk
