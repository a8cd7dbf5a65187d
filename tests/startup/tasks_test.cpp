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
using fakes::make_collection;
using fakes::make_object;

constexpr std::int32_t kDaily = 2, kBoot = 8, kLogon = 9;

struct Action {
  const char* path;  // nullptr: an action without a command (a COM handler)
  const char* args;
};

FakeObjectPtr make_task(const std::string& folder, const std::string& name, std::vector<std::int32_t> triggers,
                        std::vector<Action> actions, FakeValue enabled = true) {
  auto t = make_object(name);
  std::string path = (folder == "\\" ? "" : folder) + "\\" + name;
  t->set("Name", name).set("Path", path).set("Enabled", enabled);
  std::vector<FakeValue> trig, act;
  for (auto type : triggers) {
    auto trigger = make_object("trigger");
    trigger->set("Type", type);
    trig.push_back(trigger);
  }
  for (const auto& a : actions) {
    auto o = make_object("action");
    if (a.path) o->set("Path", a.path).set("Arguments", a.args);
    act.push_back(o);
  }
  auto def = make_object(name + ".definition");
  def->set("Triggers", make_collection(trig)).set("Actions", make_collection(act));
  t->set("Definition", def);
  return t;
}

FakeObjectPtr make_folder(const std::string& path, std::vector<FakeValue> tasks, std::vector<FakeValue> subs) {
  auto f = make_object(path);
  f->set("Path", path);
  auto task_list = make_collection(std::move(tasks));
  auto folder_list = make_collection(std::move(subs));
  f->on("GetTasks", [task_list](const std::vector<Arg>& a) -> Result<FakeValue> {
    if (a.size() != 1 || a[0] != Arg{std::int64_t{1}}) return fail("The parameter is incorrect.", 0x80070057);
    return task_list;
  });
  f->on("GetFolders", [folder_list](const std::vector<Arg>& a) -> Result<FakeValue> {
    if (a.size() != 1 || a[0] != Arg{std::int64_t{0}}) return fail("The parameter is incorrect.", 0x80070057);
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
  FakeObjectPtr service = make_object("service");
  FakeObjectPtr root, updater, disabled;
  std::map<std::string, FakeObjectPtr> by_path;

  TasksTest() {
    sys.automation = &automation;
    sys.env = &env;
    sys.registry = &registry;
    updater = make_task("\\", "Updater", {kLogon}, {{R"("C:\Program Files\Up\up.exe")", " /silent "}});
    disabled = make_task("\\Vendor", "BootThing", {kDaily, kBoot}, {{nullptr, nullptr}, {"C:\\Boot\\boot.exe", ""}},
                         false);
    auto broken = make_object("broken");
    broken->fail("Definition", Error{"Exception occurred.", 0x80020009});

    auto ms_sub = make_folder("\\MICROSOFT\\Windows", {make_task("\\MICROSOFT\\Windows", "Deep", {kLogon}, {{"d.exe", ""}})}, {});
    auto ms = make_folder("\\Microsoft", {make_task("\\Microsoft", "MsLogon", {kLogon}, {{"m.exe", ""}})}, {ms_sub});
    auto vendor = make_folder(
        "\\Vendor",
        {make_task("\\Vendor", "OneDrive Standalone Update Task-S-1-5-21-1111-2222-3333-1001", {kLogon},
                   {{R"(%localappdata%\Microsoft\OneDrive\OneDriveStandaloneUpdater.exe)", ""}}),
         disabled, std::string("not an object"), broken},
        {});
    vendor->fail("GetFolders", Error{"Access is denied.", 0x80070005});  // its own tasks still count
    root = make_folder("\\",
                       {make_task("\\", "DailyBackup", {kDaily}, {{"backup.exe", ""}}), updater,
                        make_task("\\", "WinTool", {kLogon}, {{R"("C:\Windows\System32\wintool.exe")", "/x"}}),
                        make_task("\\", "EnvTool", {kLogon}, {{R"(%windir%\system32\envtool.exe)", ""}}),
                        make_task("\\", "NoCommand", {kBoot}, {{nullptr, nullptr}})},
                       {ms, vendor});
    for (const auto& t : {updater, disabled}) by_path[std::get<std::string>(*t->value("Path"))] = t;

    service->set("Connect", std::monostate{});
    service->on("GetFolder", [this](const std::vector<Arg>& a) -> Result<FakeValue> {
      if (a.size() == 1 && a[0] == Arg{std::string("\\")}) return root;
      return fail("The system cannot find the path specified.", 0x80070003);
    });
    root->on("GetTask", [this](const std::vector<Arg>& a) -> Result<FakeValue> {
      auto it = a.size() == 1 ? by_path.find(std::get<std::string>(a[0])) : by_path.end();
      if (it == by_path.end()) return fail("The system cannot find the file specified.", 0x80070002);
      return it->second;
    });
    automation.classes["Schedule.Service"] = service;
  }

  void expect_released() {
    EXPECT_EQ(automation.live(), 0);
    EXPECT_FALSE(automation.leaked());
    ASSERT_FALSE(automation.log.empty());
    EXPECT_EQ(automation.log.front(), "init");
    EXPECT_EQ(automation.log.back(), "uninit");
  }
};

TEST_F(TasksTest, ListsBootAndSignInTasksOutsideMicrosoft) {
  auto items = listTasks(sys);
  ASSERT_TRUE(items) << items.error().message;
  std::vector<std::string> got;
  for (const auto& i : *items)
    got.push_back(i.id + "|" + i.name + "|" + i.command + "|" + (i.enabled ? "on" : "off"));
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"(task|\Updater|Updater|"C:\Program Files\Up\up.exe" /silent|on)",
                     R"(task|\EnvTool|EnvTool|%windir%\system32\envtool.exe|on)",
                     R"(task|\NoCommand|NoCommand||on)",
                     R"(task|\Vendor\OneDrive Standalone Update Task-S-1-5-21-1111-2222-3333-1001|)"
                     R"(OneDrive Standalone Update Task|%localappdata%\Microsoft\OneDrive\OneDriveStandaloneUpdater.exe|on)",
                     R"(task|\Vendor\BootThing|BootThing|C:\Boot\boot.exe|off)",
                 }));
  for (const auto& i : *items) {
    EXPECT_EQ(i.source, "Scheduled task");
    EXPECT_EQ(i.scope, "machine");
    EXPECT_TRUE(i.requires_admin);
  }
  expect_released();
  EXPECT_EQ(automation.apartments(), 1);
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
  auto no_enabled = make_task("\\Vendor\\Sub", "NoEnabled", {kBoot}, {{"nb.exe", ""}});
  no_enabled->fail("Enabled", Error{"Unknown name.", 0x80020006});
  auto sub = make_folder("\\Vendor\\Sub",
                         {make_task("\\Vendor\\Sub", "Tool-S-1-5-21-5-6 Helper", {kLogon}, {{"t.exe", ""}}),
                          no_enabled,
                          make_task("\\Vendor\\Sub", "IntEnabled", {kLogon}, {{"i.exe", ""}}, std::int32_t{1})},
                         {});
  auto vendor = make_folder("\\Vendor", {make_task("\\Vendor", "V", {kLogon}, {{"v.exe", ""}})}, {sub});
  auto last = make_folder("\\Last", {make_task("\\Last", "L", {kBoot}, {{"l.exe", ""}})}, {});
  auto top = make_folder("\\", {make_task("\\", "R", {kLogon}, {{"r.exe", ""}})}, {vendor, last});
  service->on("GetFolder", [top](const std::vector<Arg>&) -> Result<FakeValue> { return top; });

  auto items = listTasks(sys);
  ASSERT_TRUE(items);
  std::vector<std::string> names;
  for (const auto& i : *items) names.push_back(i.name + (i.enabled ? "" : " (off)"));
  // A name keeps a SID-like group that is not at its very end; only a read giving the boolean true is on.
  EXPECT_EQ(names, (std::vector<std::string>{"R", "V", "Tool-S-1-5-21-5-6 Helper", "NoEnabled (off)", "IntEnabled (off)", "L"}));
  expect_released();
}

TEST(Tasks, SchedulerFailuresEndTheListing) {
  struct Case {
    std::function<void(TasksTest&)> arrange;
    const char* message;
  } cases[] = {
      {[](TasksTest& t) { t.automation.init_error = Error{"Cannot change thread mode after it is set.", 0x80010106}; },
       "COM init: Cannot change thread mode after it is set."},
      {[](TasksTest& t) { t.automation.classes.clear(); }, "Invalid class string"},
      {[](TasksTest& t) { t.service->fail("Connect", Error{"Not implemented", 0x80004001}); }, "Not implemented"},
      {[](TasksTest& t) { t.service->fail("GetFolder", Error{"Access is denied.", 0x80070005}); }, "Access is denied."},
      {[](TasksTest& t) {
         t.service->on("GetFolder", [](const std::vector<Arg>&) -> Result<FakeValue> { return std::string("\\"); });
       },
       "GetFolder gave no object"},
  };
  for (const auto& c : cases) {
    struct Fixture : TasksTest {
      void TestBody() override {}
    } t;
    c.arrange(t);
    auto r = listTasks(t.sys);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(t.automation.live(), 0);
    EXPECT_FALSE(t.automation.leaked());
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
  expect_released();

  ASSERT_TRUE(setTaskEnabled(sys, "\\Updater", false));
  EXPECT_EQ(*updater->value("Enabled"), FakeValue{false});
  auto items = listTasks(sys);
  ASSERT_TRUE(items);
  EXPECT_FALSE(items->front().enabled);
  EXPECT_TRUE(items->back().enabled);  // BootThing, now on
}

TEST_F(TasksTest, SwitchingErrors) {
  auto gone = setTaskEnabled(sys, "\\Deleted", true);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "that scheduled task no longer exists: The system cannot find the file specified.");

  updater->fail_put("Enabled", Error{"Access is denied.", 0x80070005});
  auto denied = SetEnabled(sys, {}, "task|\\Updater", false);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "couldn't change the scheduled task (it may need admin rights): Access is denied.");
  EXPECT_EQ(*updater->value("Enabled"), FakeValue{true});

  service->fail("Connect", Error{"Not implemented", 0x80004001});
  auto down = setTaskEnabled(sys, "\\Updater", false);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message, "Not implemented");
  EXPECT_EQ(automation.live(), 0);
  EXPECT_FALSE(automation.leaked());
}

TEST_F(TasksTest, WithoutTheSchedulerTheOtherEntriesRemain) {
  service->fail("Connect", Error{"Not implemented", 0x80004001});
  registry.set_text(reg::Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Tool", "tool.exe");
  auto none = []() -> Result<std::string> { return fail("no folder"); };
  auto items = List(sys, sources(none, none));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].id, "hkcu-run|Tool");
}

}  // namespace
}  // namespace vk::startup
