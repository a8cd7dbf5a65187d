// The real automation adapter, under Wine or Windows, against objects both ship.
#include "platform/windows/win.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <thread>

#include "platform/automation.h"
#include "platform/native.h"

namespace vk {
namespace {

using automation::Apartment;
using automation::Arg;
using automation::Object;

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WinAutomation, CallsGetsAndPutsByName) {
  auto s = native_automation().run([](Apartment& ap) -> Status {
    auto re = TRY(ap.create("VBScript.RegExp"));
    EXPECT_TRUE(re->put("Pattern", Arg{std::string("b+")}));
    EXPECT_TRUE(re->put("IgnoreCase", Arg{true}));
    EXPECT_EQ(TRY(re->get("IgnoreCase")).boolean(), true);
    EXPECT_EQ(TRY(re->call("Test", {Arg{std::string("aBBc")}})).boolean(), true);
    EXPECT_TRUE(re->put("IgnoreCase", Arg{false}));
    EXPECT_EQ(TRY(re->call("test", {Arg{std::string("aBBc")}})).boolean(), false);  // names ignore case

    auto matches = TRY(automation::object_of(re->call("Execute", {Arg{std::string("abbcb")}}), "Execute"));
    EXPECT_EQ(TRY(matches->get("Count")).integer(), 1);
    auto first = TRY(automation::object_of(matches->get("Item", Arg{std::int64_t{0}}), "Item"));
    EXPECT_EQ(*TRY(first->get("Value")).text(), "bb");
    EXPECT_EQ(TRY(first->get("FirstIndex")).integer(), 1);

    auto unknown = re->get("NoSuchMember");
    EXPECT_FALSE(unknown);
    if (!unknown) {
      EXPECT_EQ(unknown.error().code, static_cast<std::uint32_t>(DISP_E_UNKNOWNNAME));
    }
    return {};
  });
  ASSERT_TRUE(s) << s.error().message;
}

TEST(WinAutomation, ValuesRoundTripThroughADictionary) {
  auto s = native_automation().run([](Apartment& ap) -> Status {
    auto dict = TRY(ap.create("Scripting.Dictionary"));
    auto holder = TRY(ap.create("VBScript.RegExp"));
    EXPECT_TRUE(holder->put("Pattern", Arg{std::string("^x$")}));
    TRY(dict->call("Add", {Arg{std::string("small")}, Arg{std::int64_t{-5}}}));
    TRY(dict->call("Add", {Arg{std::string("big")}, Arg{std::int64_t{1} << 40}}));
    TRY(dict->call("Add", {Arg{std::string("flag")}, Arg{true}}));
    TRY(dict->call("Add", {Arg{std::string("ключ")}, Arg{std::string("café ☕")}}));
    TRY(dict->call("Add", {Arg{std::string("obj")}, Arg{static_cast<const Object*>(holder.get())}}));
    holder.reset();  // the dictionary keeps its own reference

    auto small = TRY(dict->get("Item", Arg{std::string("small")}));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(small.value));
    EXPECT_EQ(small.integer(), -5);
    auto big = TRY(dict->get("Item", Arg{std::string("big")}));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(big.value));
    EXPECT_EQ(big.integer(), std::int64_t{1} << 40);
    EXPECT_EQ(TRY(dict->get("Item", Arg{std::string("flag")})).boolean(), true);
    EXPECT_EQ(*TRY(dict->get("Item", Arg{std::string("ключ")})).text(), "café ☕");
    EXPECT_EQ(TRY(dict->get("Count")).integer(), 5);
    EXPECT_TRUE(TRY(dict->get("Item", Arg{std::string("absent")})).empty());

    auto obj = TRY(automation::object_of(dict->get("Item", Arg{std::string("obj")}), "Item"));
    EXPECT_EQ(TRY(obj->call("Test", {Arg{std::string("x")}})).boolean(), true);
    return {};
  });
  ASSERT_TRUE(s) << s.error().message;
}

TEST(WinAutomation, CreationFailures) {
  auto s = native_automation().run([](Apartment& ap) -> Status {
    auto bad = ap.create("Veskari.NoSuchClass");
    EXPECT_FALSE(bad);
    if (!bad) {
      EXPECT_EQ(bad.error().code, static_cast<std::uint32_t>(CO_E_CLASSSTRING));
      EXPECT_FALSE(bad.error().message.empty());
    }
    return {};
  });
  ASSERT_TRUE(s);
}

// Runs on a fresh thread and answers whether COM was left uninitialised there.
TEST(WinAutomation, ApartmentPerOperation) {
  std::thread([] {
    // A thread with no COM: initialised and uninitialised again.
    ASSERT_TRUE(native_automation().run([](Apartment&) -> Status { return {}; }));
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(hr, S_OK);  // the STA is gone, so another kind may come
    // A thread in another kind of apartment: the operation fails before any work.
    bool ran = false;
    auto r = native_automation().run([&](Apartment&) -> Status {
      ran = true;
      return {};
    });
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("COM init: ")) << r.error().message;
    EXPECT_EQ(r.error().code, static_cast<std::uint32_t>(RPC_E_CHANGED_MODE));
    EXPECT_FALSE(ran);
    CoUninitialize();
  }).join();

  std::thread([] {
    // A thread that already has an STA (S_FALSE) works and keeps its own.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_TRUE(native_automation().run([](Apartment& ap) -> Status {
      TRY(ap.create("Scripting.Dictionary"));
      return {};
    }));
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);  // still initialised
    CoUninitialize();
    CoUninitialize();
  }).join();
}

TEST(WinAutomation, TaskSchedulerAnswers) {
  auto s = native_automation().run([](Apartment& ap) -> Status {
    auto service = TRY(ap.create("Schedule.Service"));
    auto connect = service->call("Connect");
    if (under_wine()) {
      // Wine 8 creates the service but implements none of its automation calls.
      EXPECT_FALSE(connect);
      if (!connect) {
        EXPECT_EQ(connect.error().code, static_cast<std::uint32_t>(E_NOTIMPL));
      }
    } else {
      EXPECT_TRUE(connect) << connect.error().message;
    }
    return {};
  });
  ASSERT_TRUE(s) << s.error().message;
}

}  // namespace
}  // namespace vk
