// The real process adapter and the monitor over it, under Wine or Windows.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "platform/native.h"
#include "platform/processes.h"
#include "platform/sys.h"
#include "platform/windows/win.h"
#include "procs/procs.h"

namespace vk {
namespace {

std::string OwnPath() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  return Narrow(std::wstring_view(buf.data(), n));
}

TEST(WinProcesses, ReadsOurOwnProcess) {
  Processes& ps = NativeProcesses();
  auto ids = ps.Pids();
  ASSERT_TRUE(ids) << ids.error().message;
  EXPECT_TRUE(std::is_sorted(ids->begin(), ids->end()));
  EXPECT_TRUE(std::binary_search(ids->begin(), ids->end(), ps.Self()));

  auto self = ps.Open(ps.Self());
  ASSERT_TRUE(self) << self.error().message;
  EXPECT_TRUE(IEquals(*(*self)->Exe(), OwnPath()));
  EXPECT_TRUE(IEquals(*(*self)->Name(), "veskari_tests.exe"));
  EXPECT_GT(*(*self)->WorkingSet(), 0u);
  EXPECT_GE(*(*self)->CpuSeconds(), 0.0);
  EXPECT_TRUE((*self)->Parent());
}

TEST(WinProcesses, VersionResourceUnderItsTranslation) {
  procs::VersionInfo v = procs::ReadVersionInfo(NativeProcesses(), OwnPath());
  EXPECT_EQ(v.description, "Veskari test runner");
  EXPECT_EQ(v.company, "Veskari Testers");
  v = procs::ReadVersionInfo(NativeProcesses(), "C:\\no\\such.exe");
  EXPECT_EQ(v.description, "");
}

TEST(WinProcesses, MonitorListsAndEndsAHelper) {
  std::wstring cmd = L"\"" + Widen(OwnPath()) + L"\" --sleep";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  Handle process(pi.hProcess), thread(pi.hThread);
  auto helper = static_cast<std::int32_t>(pi.dwProcessId);

  Sys sys = NativeSys();
  auto monitor = procs::NewMonitor(sys);
  auto rows = monitor->List();
  ASSERT_TRUE(rows) << rows.error().message;
  const procs::Process* self = nullptr;
  const procs::Process* child = nullptr;
  for (const auto& p : *rows) {
    if (p.pid == sys.processes->Self()) self = &p;
    if (p.pid == helper) child = &p;
  }
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->is_protected);
  EXPECT_TRUE(IEquals(self->path, OwnPath()));
  EXPECT_EQ(self->related_to, "Veskari test runner");
  EXPECT_EQ(self->vendor, "Veskari Testers");
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->is_protected);

  auto stale = monitor->Kill(helper, "notepad.exe");
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().message.ends_with("The list was out of date, so nothing was ended"));
  EXPECT_EQ(WaitForSingleObject(process.h, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  auto ended = monitor->Kill(helper, "VESKARI_TESTS.EXE");
  ASSERT_TRUE(ended) << ended.error().message;
  ASSERT_EQ(WaitForSingleObject(process.h, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  EXPECT_EQ(code, 1u);

  auto gone = monitor->Kill(0x7ffffff0, "x.exe");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "process 2147483632 not found");
}

}  // namespace
}  // namespace vk
