#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_fixture.h"
#include "appdir/appdir.h"
#include "appinfo/appinfo.h"
#include "base/paths.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_env.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_shell.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/native.h"
#include "platform/shell.h"
#include "support/tempdir.h"

namespace vk {
namespace {

struct RecordingHttp final : Http {
  std::vector<HttpRequest> requests;
  Result<HttpResponse> Send(const HttpRequest& req) override {
    requests.push_back(req);
    return HttpResponse{200, "application/json", R"({"version": "0.2.1"})"};
  }
};

// App over fakes, running from a folder of a real temp tree.
struct AppInfoOps : test::AppFixture {
  fakes::FakeShell shell;
  fakes::FakeCommands commands;
  fakes::FakeProcesses processes;
  fakes::FakeRegistry registry;
  RecordingHttp http;
  std::string install_dir;
  int quits = 0;
  std::vector<std::string> opened;

  AppInfoOps() {
    env.SetConfigBase(dir.At("config"));
    env.vars["VESKARI_SITE"] = "https://example.test";
    dir.Write("Apps/Veskari/veskari.exe", "");
    install_dir = dir.At("Apps/Veskari");
    processes.Put(processes.self_pid, {"veskari.exe", path::Join({install_dir, "veskari.exe"})});
    sys.shell = &shell;
    sys.commands = &commands;
    sys.processes = &processes;
    sys.registry = &registry;
    sys.http = &http;
    Start(ShellContext{[this](const std::string& url) { opened.push_back(url); }, nullptr, [this] { ++quits; }});
  }
  void Install() {
    dir.Write("Apps/Veskari/uninstall.exe", "");
    registry.SetText(reg::Root::LocalMachine, appinfo::kUninstallKey, "InstallLocation", install_dir);
  }
  Result<Json> Call(std::string_view op, Json args = Json::array()) { return vk::Call(*app, op, args); }
};

TEST_F(AppInfoOps, AppInfoAnswersVersionAdminAndInstall) {
  Install();
  auto r = Call("AppInfo");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["version"], appinfo::kVersion);
  EXPECT_TRUE((*r)["admin"].is_boolean());
  EXPECT_EQ((*r)["install"]["installed"], true);
  EXPECT_EQ((*r)["install"]["hasUninstall"], true);
  EXPECT_EQ((*r)["install"]["dir"], install_dir);
  std::vector<std::string> keys;
  for (const auto& [k, v] : r->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "admin", "install"}));
}

TEST_F(AppInfoOps, CheckUpdateAsksForTheBuiltVersion) {
  auto r = Call("CheckUpdate");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["current"], appinfo::kVersion);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].url, "https://example.test/downloads/version.json");
}

TEST_F(AppInfoOps, OpenDownloadPageOpensTheSiteInTheBrowser) {
  auto r = Call("OpenDownloadPage");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json(nullptr));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/#download"}));
}

TEST_F(AppInfoOps, OpenFolderNames) {
  const std::string settings = appdir::Dir(app->sys);
  ASSERT_FALSE(Exists(NativeFiles(), settings));
  struct Case {
    const char* name;
    std::string error;  // empty: opens `folder`
    std::string folder;
  };
  const Case cases[] = {
      {"Settings", R"(unknown folder "Settings")"},
      {"install ", R"(unknown folder "install ")"},
      {"", R"(unknown folder "")"},
      {"a\"b\n", R"(unknown folder "a\"b\n")"},
      {"settings", "", settings},
      {"install", "", install_dir},
  };
  for (const auto& c : cases) {
    shell.started.clear();
    auto r = Call("OpenFolder", Json::array({c.name}));
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_TRUE(shell.started.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    ASSERT_EQ(shell.started.size(), 1u);
    RevealCommand want = FolderCommandFor(c.folder);
    EXPECT_EQ(shell.started[0].program, want.program);
    EXPECT_EQ(shell.started[0].args, want.args);
  }
  // "settings" made the folder it opened.
  auto info = NativeFiles().Lstat(settings);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->dir);
}

TEST_F(AppInfoOps, OpenFolderMakesNoSettingsFolderWhereItIsNotKnown) {
  env.vars.clear();  // no configuration folder: it would be relative to where the program started
  auto r = Call("OpenFolder", Json::array({"settings"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the settings folder is not known (AppData is not set)");
  EXPECT_TRUE(shell.started.empty());
}

TEST_F(AppInfoOps, OpenFolderPassesOnTheStartError) {
  shell.fault = Error{"start explorer.exe: not found", 2};
  auto r = Call("OpenFolder", Json::array({"install"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "start explorer.exe: not found");
}

TEST_F(AppInfoOps, RunSetupStartsTheUninstallerAndQuits) {
  Install();
  commands.On("uninstall", fakes::FakeCommands::Exits(0));
  for (auto [action, argument] : {std::pair{"modify", "--modify"}, std::pair{"uninstall", "--uninstall"}}) {
    auto r = Call("RunSetup", Json::array({action}));
    ASSERT_TRUE(r) << action << ": " << r.error().message;
    auto starts = commands.Starts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back().program, path::Join({install_dir, "uninstall.exe"}));
    EXPECT_EQ(starts.back().args, (std::vector<std::string>{argument}));
    EXPECT_EQ(starts.back().dir, install_dir);
  }
  EXPECT_EQ(quits, 2);
}

TEST_F(AppInfoOps, RunSetupRefusals) {
  struct Case {
    const char* name;
    const char* action;
    bool installed;
    bool uninstaller;
    std::string error;
  };
  const Case cases[] = {
      {"capital M", "Modify", true, true, R"(unknown setup action "Modify")"},
      {"another action", "repair", true, true, R"(unknown setup action "repair")"},
      {"not registered", "uninstall", false, true, appinfo::kNotInstalled},
      {"no uninstall.exe", "modify", true, false, appinfo::kNotInstalled},
  };
  for (const auto& c : cases) {
    registry.SetText(reg::Root::LocalMachine, appinfo::kUninstallKey, "InstallLocation",
                     c.installed ? install_dir : dir.At("Elsewhere"));
    std::string uninstaller = path::Join({install_dir, "uninstall.exe"});
    if (c.uninstaller) {
      dir.Write("Apps/Veskari/uninstall.exe", "");
    } else {
      (void)NativeFiles().Remove(uninstaller);
    }
    auto r = Call("RunSetup", Json::array({c.action}));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
  EXPECT_TRUE(commands.Starts().empty());
  EXPECT_EQ(quits, 0);
}

TEST_F(AppInfoOps, RunSetupKeepsRunningWhenSetupCannotStart) {
  Install();  // no handler: the fake cannot find the program
  auto r = Call("RunSetup", Json::array({"uninstall"}));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_EQ(quits, 0);
}

// Setup asks for administrator rights: a declined prompt has words of its own,
// any other failure keeps the system's; either way the program keeps running.
TEST_F(AppInfoOps, RunSetupDeclinedOrFailedKeepsRunning) {
  Install();
  const std::pair<Error, std::string> cases[] = {
      {Error{"start uninstall.exe: The operation was canceled by the user.", kErrCancelled}, "setup was cancelled"},
      {Error{"start uninstall.exe: Access is denied.", kErrAccessDenied}, "start uninstall.exe: Access is denied."},
  };
  for (const auto& [failure, message] : cases) {
    commands.On("uninstall", [failure](const Command&) -> Result<CommandResult> { return Fail(failure); });
    auto r = Call("RunSetup", Json::array({"modify"}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, message);
  }
  EXPECT_EQ(commands.Starts().size(), 2u);
  EXPECT_EQ(quits, 0);
}

}  // namespace
}  // namespace vk
