// WMI, the Windows Update Agent and PowerShell as the drivers module meets
// them, under Wine or Windows.
#include "platform/windows/win.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "base/text.h"
#include "drivers/drivers.h"
#include "drivers/scan.h"
#include "platform/native.h"
#include "platform/wmi.h"

namespace vk {
namespace {

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WinWmi, RowsHoldTheSelectedProperties) {
  auto rows = NativeWmi().Query("SELECT Name, NumberOfCores FROM Win32_Processor");
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_FALSE(rows->empty());
  const wmi::Row& first = rows->front();
  ASSERT_NE(wmi::Text(first, "Name"), nullptr);
  EXPECT_FALSE(wmi::Text(first, "Name")->empty());
  ASSERT_TRUE(first.contains("NumberOfCores"));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(first.at("NumberOfCores")));

  auto bad = NativeWmi().Query("SELECT Nothing FROM NoSuchClass_Veskari");
  if (UnderWine()) return;  // Wine answers a class it does not know with no rows
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("WMI query: ")) << bad.error().message;
}

TEST(WinWmi, TheDriverListRuns) {
  auto list = drivers::ListInstalled(NativeSys());
  ASSERT_TRUE(list) << list.error().message;
  if (UnderWine()) {
    EXPECT_TRUE(list->empty());  // Wine answers Win32_PnPSignedDriver with no rows
  }
  for (const auto& d : *list) {
    EXPECT_FALSE(d.device.empty());
    EXPECT_FALSE(d.version.empty());
  }
}

// A search PATH without PowerShell's folder, for the span of one test.
struct NoPowerShell {
  std::wstring saved;
  NoPowerShell() {
    wchar_t buf[32767];
    DWORD n = GetEnvironmentVariableW(L"PATH", buf, 32767);
    saved.assign(buf, n);
    wchar_t windir[MAX_PATH];
    UINT w = GetWindowsDirectoryW(windir, MAX_PATH);
    std::wstring dir(windir, w);
    SetEnvironmentVariableW(L"PATH", (dir + L"\\system32;" + dir).c_str());
  }
  ~NoPowerShell() { SetEnvironmentVariableW(L"PATH", saved.c_str()); }
  NoPowerShell(const NoPowerShell&) = delete;
  NoPowerShell& operator=(const NoPowerShell&) = delete;
};

TEST(WinDrivers, WithoutPowerShellThereIsNoRestorePoint) {
  if (!UnderWine()) GTEST_SKIP() << "PowerShell is part of Windows";
  NoPowerShell hidden;
  auto restore = drivers::CreateRestorePoint(NativeSys());
  EXPECT_FALSE(restore.made);
  EXPECT_EQ(restore.note, "");
  EXPECT_FALSE(drivers::OnMeteredConnection(NativeSys()));

  std::vector<std::string> stages;
  auto done = drivers::InstallUpdates(NativeSys(), {"6b1c0000-0000-0000-0000-000000000000"},
                                      [&](const drivers::Progress& p) { stages.push_back(p.stage); });
  EXPECT_FALSE(done.result.restore_point);
  EXPECT_EQ(stages, std::vector<std::string>{"restore"});
  ASSERT_FALSE(done.status);  // Wine's update agent cannot search
  EXPECT_FALSE(done.status.error().message.empty());
}

TEST(WinDrivers, ASearchThatFailsEndsInTheScanState) {
  if (!UnderWine()) GTEST_SKIP() << "a real search depends on the network";
  auto app = NewApp(NativeSys());
  auto started = Call(*app, "StartDriverScan", Json::array({false}));
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_TRUE((*started)["checking"].get<bool>());
  drivers::DriverScanState s;
  for (int i = 0; i < 3000; ++i) {
    s = app->scan->Snapshot();
    if (!s.checking) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(s.checking);
  EXPECT_EQ(s.checked_at, 0);
  EXPECT_TRUE(s.updates.empty());
  std::printf("search under Wine: %s\n", s.error.c_str());
  EXPECT_FALSE(s.error.empty());
}

}  // namespace
}  // namespace vk
