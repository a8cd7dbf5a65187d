// Startup entries against the real registry, known folders and Task Scheduler.
#include "platform/windows/win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "startup/startup.h"
#include "startup/store.h"
#include "startup/tasks.h"

namespace vk::startup {
namespace {

using reg::Root;

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

struct Seeded {
  std::string id;
  Root root;
  std::string key;       // where the entry lives (empty for a file)
  std::string file;      // the startup-folder file (empty for a value)
  std::string approval;  // the approval key
  std::string label;
};

struct WinStartup : ::testing::Test {
  Sys sys = NativeSys();
  std::string tag = Strf("%u", std::random_device{}());
  std::vector<Seeded> seeded;
  std::string store_package = "VeskariTest.Pkg" + tag + "_abc123";

  void SetUp() override {
    auto srcs = SystemSources(sys);
    for (const auto& s : srcs) {
      std::string name = "VeskariTest" + tag + s.id;
      Seeded e{s.id + "|", s.root, s.run_key, "", kApprovedRoot + s.approval_key, s.label};
      if (s.run_key.empty()) {
        auto dir = s.folder();
        ASSERT_TRUE(dir) << s.id << ": " << dir.error().message;
        ASSERT_TRUE(sys.files->MakeDirs(*dir));
        name += ".lnk";
        e.file = *dir + "\\" + name;
        ASSERT_TRUE(sys.files->WriteFile(e.file, "not a real shortcut"));
      } else {
        auto key = sys.registry->Create(s.root, s.run_key, reg::kSetValue);
        ASSERT_TRUE(key) << s.id << ": " << key.error().message;
        ASSERT_TRUE((*key)->WriteText(name, "C:\\Tools\\" + name + ".exe /quiet"));
      }
      e.id += name;
      seeded.push_back(e);
    }
    auto task = sys.registry->Create(Root::CurrentUser, std::string(kSystemAppData) + "\\" + store_package + "\\Task",
                                     reg::kSetValue);
    ASSERT_TRUE(task);
    ASSERT_TRUE((*task)->WriteDword("State", 2));
  }

  void TearDown() override {
    for (const auto& e : seeded) {
      std::string name = e.id.substr(e.id.find('|') + 1);
      if (!e.file.empty()) {
        (void)sys.files->Remove(e.file);
      } else if (auto key = sys.registry->Open(e.root, e.key, reg::kSetValue)) {
        (void)(*key)->DeleteValue(name);
      }
      if (auto key = sys.registry->Open(e.root, e.approval, reg::kSetValue)) (void)(*key)->DeleteValue(name);
    }
    std::string pkg = std::string(kSystemAppData) + "\\" + store_package;
    (void)sys.registry->DeleteKey(Root::CurrentUser, pkg + "\\Task");
    (void)sys.registry->DeleteKey(Root::CurrentUser, pkg);
  }

  const Item* Find(const std::vector<Item>& items, const std::string& id) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
    return it == items.end() ? nullptr : &*it;
  }

  std::vector<Item> List() {
    auto items = startup::List(sys);
    EXPECT_TRUE(items);
    return items ? *items : std::vector<Item>{};
  }

  std::vector<std::uint8_t> ApprovalBytes(const Seeded& e) {
    auto key = sys.registry->Open(e.root, e.approval, reg::kQueryValue);
    if (!key) return {};
    auto v = (*key)->ReadBinary(e.id.substr(e.id.find('|') + 1));
    return v ? *v : std::vector<std::uint8_t>{};
  }
};

TEST_F(WinStartup, FiveSourcesListedAndSwitched) {
  auto items = List();
  for (const auto& e : seeded) {
    const Item* item = Find(items, e.id);
    ASSERT_NE(item, nullptr) << e.id;
    EXPECT_EQ(item->source, e.label);
    EXPECT_TRUE(item->enabled);
    if (!e.file.empty()) {
      EXPECT_EQ(item->command, e.file);
      EXPECT_EQ(item->name + ".lnk", e.id.substr(e.id.find('|') + 1));
    } else {
      EXPECT_TRUE(item->command.ends_with(".exe /quiet")) << item->command;
    }
  }

  std::uint64_t before = ToFiletime(sys.clock->Now());
  for (const auto& e : seeded) ASSERT_TRUE(SetEnabled(sys, e.id, false)) << e.id;
  std::uint64_t after = ToFiletime(sys.clock->Now());
  for (const auto& e : seeded) {
    auto b = ApprovalBytes(e);
    ASSERT_EQ(b.size(), 12u) << e.id;
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1] | b[2] | b[3], 0);
    std::uint64_t ft = 0;
    for (int i = 11; i >= 4; --i) ft = (ft << 8) | b[i];
    EXPECT_GE(ft, before);
    EXPECT_LE(ft, after);
  }
  items = List();
  for (const auto& e : seeded) EXPECT_FALSE(Find(items, e.id)->enabled) << e.id;

  for (const auto& e : seeded) ASSERT_TRUE(SetEnabled(sys, e.id, true)) << e.id;
  for (const auto& e : seeded)
    EXPECT_EQ(ApprovalBytes(e), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << e.id;
  items = List();
  for (const auto& e : seeded) EXPECT_TRUE(Find(items, e.id)->enabled) << e.id;
}

TEST_F(WinStartup, StoreTasksListedAndSwitched) {
  std::string id = "store|" + store_package + "\\Task";
  const Item* item = nullptr;
  auto items = List();
  item = Find(items, id);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->name, "Pkg" + tag);
  EXPECT_TRUE(item->enabled);

  ASSERT_TRUE(SetEnabled(sys, id, false));
  auto key = sys.registry->Open(Root::CurrentUser, std::string(kSystemAppData) + "\\" + store_package + "\\Task",
                                reg::kQueryValue);
  ASSERT_TRUE(key);
  auto v = (*key)->Read("State");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, reg::Type::Dword);
  EXPECT_EQ(v->number, 1u);
  items = List();
  EXPECT_FALSE(Find(items, id)->enabled);
}

TEST_F(WinStartup, TaskSchedulerFailureLeavesTheRest) {
  auto tasks = ListTasks(sys);
  auto sw = SetTaskEnabled(sys, "\\VeskariNoSuchTask" + tag, false);
  ASSERT_FALSE(sw);
  if (UnderWine()) {
    // Wine's scheduler answers E_NOTIMPL to every automation call.
    ASSERT_FALSE(tasks);
    EXPECT_EQ(tasks.error().code, static_cast<std::uint32_t>(E_NOTIMPL));
    EXPECT_EQ(sw.error().code, static_cast<std::uint32_t>(E_NOTIMPL));
  } else {
    EXPECT_TRUE(tasks) << tasks.error().message;
    EXPECT_TRUE(sw.error().message.starts_with("that scheduled task no longer exists: ")) << sw.error().message;
  }
  auto items = List();
  for (const auto& e : seeded) EXPECT_NE(Find(items, e.id), nullptr) << e.id;
  EXPECT_NE(Find(items, "store|" + store_package + "\\Task"), nullptr);
}

}  // namespace
}  // namespace vk::startup
