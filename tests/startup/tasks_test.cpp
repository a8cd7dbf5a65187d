#include "startup/tasks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_automation.h"
#include "fakes/fake_env.h"
#include "fakes/fake_registry.h"

namespace vk::startup {
namespace {

using automation::Arg;
using fakes::FakeObjectPtr;
using fakes::FakeValue;
using fakes::MakeCollection;
using fakes::MakeObject;

constexpr std::int32_t kDaily = 2, kBoot = 8, kLogon = 9;

struct Action {
  const char* path;  // nullptr: an action without a command (a COM handler)
  const char* args;
};

FakeObjectPtr MakeTask(const std::string& folder, const std::string& name, std::vector<std::int32_t> triggers,
                       std::vector<Action> actions, FakeValue enabled = true) {
  auto t = MakeObject(name);
  std::string path = (folder == "\\" ? "" : folder) + "\\" + name;
  t->Set("Name", name).Set("Path", path).Set("Enabled", enabled);
  std::vector<FakeValue> trig, act;
  for (auto type : triggers) {
    auto trigger = MakeObject("trigger");
    trigger->Set("Type", type);
    trig.push_back(trigger);
  }
  for (const auto& a : actions) {
    auto o = MakeObject("action");
    if (a.path) o->Set("Path", a.path).Set("Arguments", a.args);
    act.push_back(o);
  }
  auto def = MakeObject(name + ".definition");
  def->Set("Triggers", MakeCollection(trig)).Set("Actions", MakeCollection(act));
  t->Set("Definition", def);
  return t;
}

FakeObjectPtr MakeFolder(const std::string& path, std::vector<FakeValue> tasks, std::vector<FakeValue> subs) {
  auto f = MakeObject(path);
  f->Set("Path", path);
  auto task_list = MakeCollection(std::move(tasks));
  auto folder_list = MakeCollection(std::move(subs));
  f->On("GetTasks", [task_list](const std::vector<Arg>& a) -> Result<FakeValue> {
    if (a.size() != 1 || a[0] != Arg{std::int64_t{1}}) return Fail("The parameter is incorrect.", 0x80070057);
    return task_list;
  });
  f->On("GetFolders", [folder_list](const std::vector<Arg>& a) -> Result<FakeValue> {
    if (a.size() != 1 || a[0] != Arg{std::int64_t{0}}) return Fail("The parameter is incorrect.", 0x80070057);
    return folder_list;
  });
  return f;
}

// A scheduler whose root holds tasks of every kind the listing must tell apart.
struct TasksTest : ::testing::Test {
  fakes::FakeAutomation automation;
  fakes::FakeEnv env{{"SystemRoot", "C:\\WINDOWS"}};
  fakes::FakeRegistry registry;
  Sys sys;
  FakeObjectPtr service = MakeObject("service");
  FakeObjectPtr root, updater, disabled;
  std::map<std::string, FakeObjectPtr> by_path;

  TasksTest() {
    sys.automation = &automation;
    sys.env = &env;
    sys.registry = &registry;
    updater = MakeTask("\\", "Updater", {kLogon}, {{R"("C:\Program Files\Up\up.exe")", " /silent "}});
    disabled =
        MakeTask("\\Vendor", "BootThing", {kDaily, kBoot}, {{nullptr, nullptr}, {"C:\\Boot\\boot.exe", ""}}, false);
    auto broken = MakeObject("broken");
    broken->Fail("Definition", Error{"Exception occurred.", 0x80020009});

    auto ms_sub =
        MakeFolder("\\MICROSOFT\\Windows", {MakeTask("\\MICROSOFT\\Windows", "Deep", {kLogon}, {{"d.exe", ""}})}, {});
    auto ms = MakeFolder("\\Microsoft", {MakeTask("\\Microsoft", "MsLogon", {kLogon}, {{"m.exe", ""}})}, {ms_sub});
    auto vendor =
        MakeFolder("\\Vendor",
                   {MakeTask("\\Vendor", "OneDrive Standalone Update Task-S-1-5-21-1111-2222-3333-1001", {kLogon},
                             {{R"(%localappdata%\Microsoft\OneDrive\OneDriveStandaloneUpdater.exe)", ""}}),
                    disabled, std::string("not an object"), broken},
                   {});
    vendor->Fail("GetFolders", Error{"Access is denied.", 0x80070005});  // its own tasks still count
    root = MakeFolder("\\",
                      {MakeTask("\\", "DailyBackup", {kDaily}, {{"backup.exe", ""}}), updater,
                       MakeTask("\\", "WinTool", {kLogon}, {{R"("C:\Windows\System32\wintool.exe")", "/x"}}),
                       MakeTask("\\", "EnvTool", {kLogon}, {{R"(%windir%\system32\envtool.exe)", ""}}),
                       MakeTask("\\", "NoCommand", {kBoot}, {{nullptr, nullptr}})},
                      {ms, vendor});
    for (const auto& t : {updater, disabled}) by_path[std::get<std::string>(*t->Value("Path"))] = t;

    service->Set("Connect", std::monostate{});
    service->On("GetFolder", [this](const std::vector<Arg>& a) -> Result<FakeValue> {
      if (a.size() == 1 && a[0] == Arg{std::string("\\")}) return root;
      return Fail("The system cannot find the path specified.", 0x80070003);
    });
    root->On("GetTask", [this](const std::vector<Arg>& a) -> Result<FakeValue> {
      auto it = a.size() == 1 ? by_path.find(std::get<std::string>(a[0])) : by_path.end();
      if (it == by_path.end()) return Fail("The system cannot find the file specified.", 0x80070002);
      return it->second;
    });
    automation.classes["Schedule.Service"] = service;
  }

  void ExpectReleased() {
    EXPECT_EQ(automation.Live(), 0);
    EXPECT_FALSE(automation.Leaked());
    ASSERT_FALSE(automation.log.empty());
    EXPECT_EQ(automation.log.front(), "init");
    EXPECT_EQ(automation.log.back(), "uninit");
  }
};

TEST_F(TasksTest, ListsBootAndSignInTasksOutsideMicrosoft) {
  auto items = ListTasks(sys);
  ASSERT_TRUE(items) << items.error().message;
  std::vector<std::string> got;
  for (const auto& i : *items) got.push_back(i.id + "|" + i.name + "|" + i.command + "|" + (i.enabled ? "on" : "off"));
  EXPECT_EQ(got,
            (std::vector<std::string>{
                R"(task|\Updater|Updater|"C:\Program Files\Up\up.exe" /silent|on)",
                R"(task|\EnvTool|EnvTool|%windir%\system32\envtool.exe|on)",
                R"(task|\NoCommand|NoCommand||on)",
                // One row, split across two lines.
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                R"(task|\Vendor\OneDrive Standalone Update Task-S-1-5-21-1111-2222-3333-1001|)"
                R"(OneDrive Standalone Update Task|%localappdata%\Microsoft\OneDrive\OneDriveStandaloneUpdater.exe|on)",
                R"(task|\Vendor\BootThing|BootThing|C:\Boot\boot.exe|off)",
            }));
  for (const auto& i : *items) {
    EXPECT_EQ(i.source, "Scheduled task");
    EXPECT_EQ(i.scope, "machine");
    EXPECT_TRUE(i.requires_admin);
  }
  ExpectReleased();
  EXPECT_EQ(automation.Apartments(), 1);
  // Of the \Microsoft folder only its Path was read; nothing below it was opened.
  for (const auto& e : automation.log) {
    if (e.starts_with("\\Microsoft.")) {
      EXPECT_EQ(e, "\\Microsoft.Path");
    }
    EXPECT_FALSE(e.starts_with("\\MICROSOFT\\Windows.")) << e;
  }
  EXPECT_NE(std::find(automation.log.begin(), automation.log.end(), "\\Microsoft.Path"), automation.log.end());
}

TEST_F(TasksTest, SubFoldersAreWalkedDepthFirst) {
  auto no_enabled = MakeTask("\\Vendor\\Sub", "NoEnabled", {kBoot}, {{"nb.exe", ""}});
  no_enabled->Fail("Enabled", Error{"Unknown name.", 0x80020006});
  auto sub = MakeFolder("\\Vendor\\Sub",
                        {MakeTask("\\Vendor\\Sub", "Tool-S-1-5-21-5-6 Helper", {kLogon}, {{"t.exe", ""}}), no_enabled,
                         MakeTask("\\Vendor\\Sub", "IntEnabled", {kLogon}, {{"i.exe", ""}}, std::int32_t{1})},
                        {});
  auto vendor = MakeFolder("\\Vendor", {MakeTask("\\Vendor", "V", {kLogon}, {{"v.exe", ""}})}, {sub});
  auto last = MakeFolder("\\Last", {MakeTask("\\Last", "L", {kBoot}, {{"l.exe", ""}})}, {});
  auto top = MakeFolder("\\", {MakeTask("\\", "R", {kLogon}, {{"r.exe", ""}})}, {vendor, last});
  service->On("GetFolder", [top](const std::vector<Arg>&) -> Result<FakeValue> { return top; });

  auto items = ListTasks(sys);
  ASSERT_TRUE(items);
  std::vector<std::string> names;
  for (const auto& i : *items) names.push_back(i.name + (i.enabled ? "" : " (off)"));
  // A name keeps a SID-like group that is not at its very end; only a read giving the boolean true is on.
  EXPECT_EQ(names, (std::vector<std::string>{"R", "V", "Tool-S-1-5-21-5-6 Helper", "NoEnabled (off)",
                                             "IntEnabled (off)", "L"}));
  ExpectReleased();
}

TEST(Tasks, SchedulerFailuresEndTheListing) {
  struct Case {
    std::function<void(TasksTest&)> arrange;
    const char* message;
  } cases[] = {
      {[](TasksTest& t) {
         t.automation.init_error = Error{"Cannot change thread mode after it is set.", 0x80010106};
       },
       "COM init: Cannot change thread mode after it is set."},
      {[](TasksTest& t) { t.automation.classes.clear(); }, "Invalid class string"},
      {[](TasksTest& t) {
         t.service->Fail("Connect", Error{"Not implemented", 0x80004001});
       },
       "Not implemented"},
      {[](TasksTest& t) {
         t.service->Fail("GetFolder", Error{"Access is denied.", 0x80070005});
       },
       "Access is denied."},
      {[](TasksTest& t) {
         t.service->On("GetFolder", [](const std::vector<Arg>&) -> Result<FakeValue> { return std::string("\\"); });
       },
       "GetFolder gave no object"},
  };
  for (const auto& c : cases) {
    struct Fixture : TasksTest {
      void TestBody() override {}
    } t;
    c.arrange(t);
    auto r = ListTasks(t.sys);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(t.automation.Live(), 0);
    EXPECT_FALSE(t.automation.Leaked());
  }
}

TEST_F(TasksTest, SwitchingSetsOnlyEnabled) {
  ASSERT_TRUE(SetEnabled(sys, {}, "task|\\Vendor\\BootThing", true));
  EXPECT_EQ(disabled->puts.size(), 1u);
  EXPECT_EQ(disabled->puts[0].first, "Enabled");
  EXPECT_EQ(disabled->puts[0].second, Arg{true});
  EXPECT_EQ(std::count_if(automation.log.begin(), automation.log.end(),
                          [](const std::string& e) { return e.find(" = ") != std::string::npos; }),
            1);  // no other property of any object was set
  EXPECT_NE(std::find(automation.log.begin(), automation.log.end(), R"(\.GetTask("\\Vendor\\BootThing"))"),
            automation.log.end());
  ExpectReleased();

  ASSERT_TRUE(SetTaskEnabled(sys, "\\Updater", false));
  EXPECT_EQ(*updater->Value("Enabled"), FakeValue{false});
  auto items = ListTasks(sys);
  ASSERT_TRUE(items);
  EXPECT_FALSE(items->front().enabled);
  EXPECT_TRUE(items->back().enabled);  // BootThing, now on
}

TEST_F(TasksTest, SwitchingErrors) {
  auto gone = SetTaskEnabled(sys, "\\Deleted", true);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "that scheduled task no longer exists: The system cannot find the file specified.");

  updater->FailPut("Enabled", Error{"Access is denied.", 0x80070005});
  auto denied = SetEnabled(sys, {}, "task|\\Updater", false);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "couldn't change the scheduled task (it may need admin rights): Access is denied.");
  EXPECT_EQ(*updater->Value("Enabled"), FakeValue{true});

  service->Fail("Connect", Error{"Not implemented", 0x80004001});
  auto down = SetTaskEnabled(sys, "\\Updater", false);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message, "Not implemented");
  EXPECT_EQ(automation.Live(), 0);
  EXPECT_FALSE(automation.Leaked());
}

TEST_F(TasksTest, WithoutTheSchedulerTheOtherEntriesRemain) {
  service->Fail("Connect", Error{"Not implemented", 0x80004001});
  registry.SetText(reg::Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Tool", "tool.exe");
  auto none = []() -> Result<std::string> { return Fail("no folder"); };
  auto items = List(sys, Sources(none, none));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].id, "hkcu-run|Tool");
}

}  // namespace
}  // namespace vk::startup
