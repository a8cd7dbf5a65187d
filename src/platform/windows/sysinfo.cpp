#include "platform/windows/win.h"

#include <algorithm>

#include "base/text.h"
#include "platform/native.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/wmi.h"

namespace vk {
namespace {

double Ticks(const FILETIME& f) {
  return static_cast<double>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}

Result<CpuTimes> SystemTimes() {
  FILETIME idle, kernel, user;
  if (!GetSystemTimes(&idle, &kernel, &user)) return Fail(WinError(GetLastError(), "GetSystemTimes"));
  // Kernel time includes the idle time.
  double total = Ticks(kernel) + Ticks(user);
  return CpuTimes{total - Ticks(idle), total};
}

// Suppresses the "no disk in drive" box while a drive is asked about.
struct QuietErrors {
  DWORD old = 0;
  QuietErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old); }
  ~QuietErrors() { SetThreadErrorMode(old, nullptr); }
};

struct WinSystemInfo final : SystemInfo {
  reg::Registry& registry;
  Wmi& wmi_port;
  WinSystemInfo(reg::Registry& r, Wmi& w) : registry(r), wmi_port(w) {}

  Result<HostInfo> Host() override {
    HostInfo h;
    wchar_t name[256];
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name, &size))
      return Fail(WinError(GetLastError(), "host name"));
    h.hostname = Narrow(std::wstring_view(name, size));
    h.platform = TRY(WindowsPlatform(registry));
    // The kernel's own numbers, not the ones a compatibility shim would report.
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // Through void*: a function pointer of another type is what GetProcAddress answers.
    // NOLINTBEGIN(bugprone-casting-through-void)
    auto rtl = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    // NOLINTEND(bugprone-casting-through-void)
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!rtl || rtl(&v) != 0) return Fail("kernel version: RtlGetVersion failed");
    h.version = WindowsVersion(registry, v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
    h.uptime_seconds = GetTickCount64() / 1000;
    return h;
  }

  Result<std::vector<Processor>> Processors() override { return ProcessorsFrom(TRY(wmi_port.Query(kProcessorQuery))); }

  Result<int> LogicalProcessors() override {
    DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (n == 0) {
      SYSTEM_INFO si{};
      GetNativeSystemInfo(&si);
      n = si.dwNumberOfProcessors;
    }
    if (n == 0) return Fail("the processor count is not available");
    return static_cast<int>(n);
  }

  Result<double> CpuBusy(std::chrono::milliseconds interval) override {
    CpuTimes first = TRY(SystemTimes());
    Sleep(static_cast<DWORD>(interval.count()));
    CpuTimes second = TRY(SystemTimes());
    return BusyPercent(first, second);
  }

  Result<MemoryStatus> Memory() override {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m)) return Fail(WinError(GetLastError(), "GlobalMemoryStatusEx"));
    return MemoryStatus{m.ullTotalPhys, m.ullAvailPhys, m.dwMemoryLoad};
  }

  DriveListing Drives() override {
    DriveListing out;
    QuietErrors quiet;
    DWORD need = GetLogicalDriveStringsW(0, nullptr);
    std::wstring roots(need + 1, L'\0');
    DWORD got = need ? GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data()) : 0;
    if (got == 0 || got > roots.size()) {
      out.error = WinError(GetLastError(), "GetLogicalDriveStrings");
      return out;
    }
    std::vector<std::string> problems;
    for (const wchar_t* root = roots.c_str(); *root; root += wcslen(root) + 1) {
      std::string mount = Narrow(std::wstring_view(root, 2));
      UINT type = GetDriveTypeW(root);
      if (type == DRIVE_UNKNOWN) {
        DWORD err = GetLastError();
        problems.push_back(err ? WinError(err, "drive type", mount).message : mount + ": unknown drive type");
        continue;
      }
      if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && type != DRIVE_REMOTE && type != DRIVE_CDROM) continue;
      wchar_t fs[MAX_PATH + 1] = {};
      if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fs, MAX_PATH + 1)) {
        // An empty card reader or optical drive, or a disconnected share, is no fault.
        if (type == DRIVE_FIXED) problems.push_back(WinError(GetLastError(), "volume", mount).message);
        continue;
      }
      out.drives.push_back({mount, Narrow(fs)});
    }
    if (!problems.empty()) {
      std::string text;
      for (const auto& p : problems) text += (text.empty() ? "" : "; ") + p;
      out.error = Error{text};
    }
    return out;
  }

  Result<Space> SpaceOf(const std::string& mount) override {
    std::wstring root = Widen(mount);
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free))
      return Fail(WinError(GetLastError(), "free space", mount));
    return Space{total.QuadPart, free.QuadPart};
  }
};

}  // namespace

SystemInfo& NativeSysinfo() {
  static WinSystemInfo info(NativeRegistry(), NativeWmi());
  return info;
}

}  // namespace vk
