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

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WinAutomation, CallsGetsAndPutsByName) {
  auto s = NativeAutomation().Run([](Apartment& ap) -> Status {
    auto re = TRY(ap.Create("VBScript.RegExp"));
    EXPECT_TRUE(re->Put("Pattern", Arg{std::string("b+")}));
    EXPECT_TRUE(re->Put("IgnoreCase", Arg{true}));
    EXPECT_EQ(TRY(re->Get("IgnoreCase")).Boolean(), true);
    EXPECT_EQ(TRY(re->Call("Test", {Arg{std::string("aBBc")}})).Boolean(), true);
    EXPECT_TRUE(re->Put("IgnoreCase", Arg{false}));
    EXPECT_EQ(TRY(re->Call("test", {Arg{std::string("aBBc")}})).Boolean(), false);  // names ignore case

    auto matches = TRY(automation::ObjectOf(re->Call("Execute", {Arg{std::string("abbcb")}}), "Execute"));
    EXPECT_EQ(TRY(matches->Get("Count")).Integer(), 1);
    auto first = TRY(automation::ObjectOf(matches->Get("Item", Arg{std::int64_t{0}}), "Item"));
    EXPECT_EQ(*TRY(first->Get("Value")).Text(), "bb");
    EXPECT_EQ(TRY(first->Get("FirstIndex")).Integer(), 1);

    auto unknown = re->Get("NoSuchMember");
    EXPECT_FALSE(unknown);
    if (!unknown) {
      EXPECT_EQ(unknown.error().code, static_cast<std::uint32_t>(DISP_E_UNKNOWNNAME));
      // With the system's words beside it, or alone where the system has none (Wine).
      EXPECT_NE(unknown.error().message.find("0x80020006"), std::string::npos) << unknown.error().message;
    }
    return {};
  });
  ASSERT_TRUE(s) << s.error().message;
}

TEST(WinAutomation, ValuesRoundTripThroughADictionary) {
  auto s = NativeAutomation().Run([](Apartment& ap) -> Status {
    auto dict = TRY(ap.Create("Scripting.Dictionary"));
    auto holder = TRY(ap.Create("VBScript.RegExp"));
    EXPECT_TRUE(holder->Put("Pattern", Arg{std::string("^x$")}));
    TRY(dict->Call("Add", {Arg{std::string("small")}, Arg{std::int64_t{-5}}}));
    TRY(dict->Call("Add", {Arg{std::string("big")}, Arg{std::int64_t{1} << 40}}));
    TRY(dict->Call("Add", {Arg{std::string("flag")}, Arg{true}}));
    TRY(dict->Call("Add", {Arg{std::string("ключ")}, Arg{std::string("café ☕")}}));
    TRY(dict->Call("Add", {Arg{std::string("obj")}, Arg{static_cast<const Object*>(holder.get())}}));
    holder.reset();  // the dictionary keeps its own reference

    auto small = TRY(dict->Get("Item", Arg{std::string("small")}));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(small.value));
    EXPECT_EQ(small.Integer(), -5);
    auto big = TRY(dict->Get("Item", Arg{std::string("big")}));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(big.value));
    EXPECT_EQ(big.Integer(), std::int64_t{1} << 40);
    EXPECT_EQ(TRY(dict->Get("Item", Arg{std::string("flag")})).Boolean(), true);
    EXPECT_EQ(*TRY(dict->Get("Item", Arg{std::string("ключ")})).Text(), "café ☕");
    EXPECT_EQ(TRY(dict->Get("Count")).Integer(), 5);
    EXPECT_TRUE(TRY(dict->Get("Item", Arg{std::string("absent")})).Empty());

    auto obj = TRY(automation::ObjectOf(dict->Get("Item", Arg{std::string("obj")}), "Item"));
    EXPECT_EQ(TRY(obj->Call("Test", {Arg{std::string("x")}})).Boolean(), true);
    return {};
  });
  ASSERT_TRUE(s) << s.error().message;
}

TEST(WinAutomation, CreationFailures) {
  auto s = NativeAutomation().Run([](Apartment& ap) -> Status {
    auto bad = ap.Create("Veskari.NoSuchClass");
    EXPECT_FALSE(bad);
    if (!bad) {
      EXPECT_EQ(bad.error().code, static_cast<std::uint32_t>(CO_E_CLASSSTRING));
      EXPECT_NE(bad.error().message.find("0x800401F3"), std::string::npos) << bad.error().message;
    }
    return {};
  });
  ASSERT_TRUE(s);
}

// Runs on a fresh thread and answers whether COM was left uninitialised there.
TEST(WinAutomation, ApartmentPerOperation) {
  std::thread([] {
    // A thread with no COM: initialised and uninitialised again.
    ASSERT_TRUE(NativeAutomation().Run([](Apartment&) -> Status { return {}; }));
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(hr, S_OK);  // the STA is gone, so another kind may come
    // A thread in another kind of apartment: the operation fails before any work.
    bool ran = false;
    auto r = NativeAutomation().Run([&](Apartment&) -> Status {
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
    ASSERT_TRUE(NativeAutomation().Run([](Apartment& ap) -> Status {
      TRY(ap.Create("Scripting.Dictionary"));
      return {};
    }));
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);  // still initialised
    CoUninitialize();
    CoUninitialize();
  }).join();
}

TEST(WinAutomation, TaskSchedulerAnswers) {
  auto s = NativeAutomation().Run([](Apartment& ap) -> Status {
    auto service = TRY(ap.Create("Schedule.Service"));
    auto connect = service->Call("Connect");
    if (UnderWine()) {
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
