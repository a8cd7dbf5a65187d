// A move in another process of this program, killed while it copies and
// right after the install folder went aside, on the system's own files,
// journal writes and locks; then a fresh start brings the program back whole.
// The copier and the junction are the portable tests' fakes, since Wine has
// neither; the kill is TerminateProcess, as abrupt as a crash.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/text.h"
#include "fakes/copy_tools.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_sysinfo.h"
#include "fakes/fake_volumes.h"
#include "mover/mover.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/windows/win.h"
#include "support/contents.h"
#include "support/tempdir.h"
#include "support/windows/test_tool.h"

namespace vk {
namespace {

constexpr const wchar_t* kRoleVariable = L"VESKARI_MOVER_CHILD";
constexpr const char* kTestName = "WinMoverRecovery.AKilledMoveComesBackWhole";

// Two drives and a registered program in a folder, seen alike by both processes.
struct World {
  std::string root;
  fakes::FakeRegistry registry;
  fakes::FakeEnv env;
  fakes::FakeCommands commands;
  fakes::FakeSystemInfo sysinfo;
  fakes::FakeVolumes volumes;
  fakes::CopyTools tools{NativeFiles()};
  mover::Context ctx;

  explicit World(std::string r) : root(std::move(r)) {
    volumes.volumes["C:"] = {Drive('C')};
    volumes.volumes["D:"] = {Drive('D')};
    sysinfo.drive_listing = {{{"C:", "NTFS"}, {"D:", "NTFS"}}, std::nullopt};
    registry.SetText(reg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Game",
                     "DisplayName", "Game");
    registry.SetText(reg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Game",
                     "InstallLocation", Install());
    tools.Install(commands);
    ctx.sys.env = &env;
    ctx.sys.files = &NativeFiles();
    ctx.sys.registry = &registry;
    ctx.sys.commands = &commands;
    ctx.sys.sysinfo = &sysinfo;
    ctx.sys.volumes = &volumes;
    ctx.sys.crypto = &NativeCrypto();
    ctx.machine_lock = "veskari-mover-test-" + path::Base(root);  // both processes, and no other run
    ctx.tick = std::chrono::milliseconds(10);
    ctx.settings_dir = root + "\\settings";
  }
  std::string Drive(char letter) const { return root + "\\" + letter; }
  std::string Install() const { return Drive('C') + "\\Games\\Game"; }
  std::string Copy() const { return Drive('D') + "\\Moved Programs\\Game"; }
  std::string Reached() const { return root + "\\reached"; }
};

using test::Contents;

// The child: moves, and stops for good at the stage it was given.
[[noreturn]] void RunChild(const std::string& role) {
  auto bar = role.find('|');
  const std::string stage = role.substr(0, bar);
  World w(role.substr(bar + 1));
  auto stop = [&w] {
    (void)NativeFiles().WriteFile(w.Reached(), "r");
    Sleep(INFINITE);
  };
  if (stage == "copying") w.tools.after_file = [&stop](const std::string&) { stop(); };
  if (stage == "aside") w.volumes.before_link = stop;
  (void)mover::Move(w.ctx, w.Install(), "D:", nullptr);
  ExitProcess(3);  // it ended without reaching the stage
}

TEST(WinMoverRecovery, AKilledMoveComesBackWhole) {
  wchar_t role[1024];
  if (DWORD n = GetEnvironmentVariableW(kRoleVariable, role, 1024); n > 0 && n < 1024)
    RunChild(Narrow(std::wstring_view(role, n)));

  for (std::string stage : {"copying", "aside"}) {
    SCOPED_TRACE(stage);
    test::TempDir dir;
    World w(dir.Path());
    dir.Write("C/Games/Game/game.exe", "MZ-game");
    dir.Write("C/Games/Game/data/level1.pak", std::string(3000, 'L'));
    dir.Write("C/Games/Game/data/level2.pak", std::string(5000, 'M'));
    ASSERT_TRUE(NativeFiles().MakeDirs(w.Drive('D')));
    const auto before = Contents(w.Install());

    test::ScopedEnvVar as_child(kRoleVariable, stage + "|" + dir.Path());
    std::wstring line =
        L"\"" + Widen(test::TestToolPath("veskari_tests.exe")) + L"\" --gtest_filter=" + Widen(kTestName);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        << GetLastError();
    Handle child(pi.hProcess), thread(pi.hThread);
    bool reached = false;
    for (int i = 0; i < 600 && !reached; ++i) {
      reached = Exists(NativeFiles(), w.Reached());
      if (!reached && WaitForSingleObject(child.h, 50) == WAIT_OBJECT_0) break;
    }
    // While it lives, its move holds the lock against this process too.
    auto busy = mover::Move(w.ctx, w.Install(), "D:", nullptr);
    TerminateProcess(child.h, 9);
    WaitForSingleObject(child.h, INFINITE);
    ASSERT_TRUE(reached) << "the child never reached the stage";
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message, "another move is already in progress");

    auto journal = mover::ReadJournal(w.ctx);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].step, stage == "aside" ? mover::kStepSwapping : mover::kStepCopying);
    if (stage == "aside") {
      EXPECT_FALSE(Exists(NativeFiles(), w.Install()));  // what a crash here leaves
      EXPECT_EQ(Contents(journal[0].aside), before);
    }

    // A fresh start.
    mover::Recover(w.ctx);
    EXPECT_EQ(Contents(w.Install()), before);
    auto installs = mover::Enumerate(w.ctx);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_TRUE(IEquals(installs[0].path, w.Install()));
    EXPECT_TRUE(installs[0].movable);
    EXPECT_TRUE(mover::ReadJournal(w.ctx).empty());
    EXPECT_TRUE(mover::Leftovers(w.ctx).empty());
    EXPECT_FALSE(Exists(NativeFiles(), w.Copy()));
    EXPECT_FALSE(Exists(NativeFiles(), w.Install() + ".corvane-old"));
  }
}

}  // namespace
}  // namespace vk
