// Uninstallers registered in the real registry and launched through cmd.exe, under Wine or Windows.
#include <gtest/gtest.h>

#include <random>

#include "app/app.h"
#include "base/text.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_env.h"
#include "oldver/oldver.h"
#include "platform/native.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "support/tempdir.h"
#include "support/windows/test_tool.h"

namespace vk {
namespace {

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A program registered for the current user; the key goes when the test ends.
struct Registered {
  std::string subkey;
  std::string id;
  Registered(const std::string& name, const std::string& uninstall) {
    subkey = Strf("VeskariTest%u", std::random_device{}());
    id = "cu|" + subkey;
    auto key = NativeRegistry().Create(reg::Root::CurrentUser, Path(), reg::kSetValue);
    EXPECT_TRUE(key) << key.error().message;
    if (!key) return;
    EXPECT_TRUE((*key)->WriteText("DisplayName", name));
    EXPECT_TRUE((*key)->WriteText("UninstallString", uninstall));
  }
  ~Registered() { (void)NativeRegistry().DeleteKey(reg::Root::CurrentUser, Path()); }
  std::string Path() const { return std::string(kUninstallKey) + "\\" + subkey; }
};

struct WinUninstall : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  std::unique_ptr<App> app;
  std::string tool = test::TestUninstallerPath();
  WinUninstall() {
    env.vars["AppData"] = dir.Path();
    Sys sys = NativeSys();
    sys.env = &env;
    app = NewApp(sys);
  }
  Result<Json> Uninstall(const std::string& id) { return Call(*app, "UninstallApp", Json::array({id})); }
};

TEST_F(WinUninstall, ExitZeroSucceeds) {
  Registered p("Veskari Test Zero", "\"" + tool + "\" 0 all gone");
  auto r = Uninstall(p.id);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->is_null());
}

// What an uninstaller prints reaches a console of its own (start opens one), so
// the output that comes back is cmd's: here the message of a start that failed.
TEST_F(WinUninstall, FailureWithOutputReportsIt) {
  Registered p("Veskari Test Broken", "veskari-no-such-uninstaller.exe /S");
  auto r = Uninstall(p.id);
  ASSERT_FALSE(r);
  const std::string prefix = "uninstaller failed: ";
  ASSERT_TRUE(r.error().message.starts_with(prefix)) << r.error().message;
  std::string output = r.error().message.substr(prefix.size());
  EXPECT_FALSE(output.empty());
  EXPECT_EQ(output, std::string(TrimSpace(output)));
}

TEST_F(WinUninstall, UnquotedPathWithBlanksRuns) {
  std::string exe = dir.At("My Apps/Foo Tool/uninst.exe");
  dir.Write("My Apps/Foo Tool/placeholder", "");
  ASSERT_TRUE(CopyFileW(Widen(tool).c_str(), Widen(exe).c_str(), FALSE));
  Registered ok("Veskari Test Blanks", exe + " 0 /S");
  auto r = Uninstall(ok.id);
  EXPECT_TRUE(r) << r.error().message;
  Registered bad("Veskari Test Blanks Cancel", exe + " 5");
  r = Uninstall(bad.id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "the uninstaller of Veskari Test Blanks Cancel closed without finishing. It may have been cancelled");
}

TEST_F(WinUninstall, SilentNonZeroExitIsACancel) {
  Registered p("Veskari Test Cancel", "\"" + tool + "\" 1602");
  auto r = Uninstall(p.id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "the uninstaller of Veskari Test Cancel closed without finishing. It may have been cancelled");
}

TEST_F(WinUninstall, MissingUninstallerRunsNothing) {
  std::string gone = dir.At("Foo/unins000.exe");
  Registered p("Veskari Test Gone", gone + " /S");
  fakes::FakeCommands commands;
  commands.On("cmd.exe", fakes::FakeCommands::Exits(0));
  Sys sys = app->sys;
  sys.commands = &commands;
  auto r = oldver::UninstallApp(sys, p.id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the uninstaller is missing (" + gone +
                                   "). Windows still lists Veskari Test Gone, but it looks already removed. This is a "
                                   "leftover entry; it can be cleared from Settings > Apps if it bothers you");
  EXPECT_TRUE(commands.Runs().empty());
  // Through the real runner the same answer comes, and the entry stays listed.
  auto again = Uninstall(p.id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, r.error().message);
}

TEST(WinRegistryRights, SubkeysNeedOnlyTheEnumerateRight) {
  auto key = NativeRegistry().Open(reg::Root::CurrentUser, "Software", reg::kEnumerateSubKeys);
  ASSERT_TRUE(key) << key.error().message;
  auto names = (*key)->Subkeys();
  ASSERT_TRUE(names) << names.error().message;
  EXPECT_FALSE(names->empty());
}

}  // namespace
}  // namespace vk
