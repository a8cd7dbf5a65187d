#include "platform/windows/win.h"

#include <oleauto.h>
#include <wbemidl.h>

#include <algorithm>

#include "base/text.h"
#include "platform/native.h"
#include "platform/windows/com.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace vk {
namespace {

struct Bstr {
  BSTR s;
  explicit Bstr(const wchar_t* text) : s(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(s); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

// Each proxy needs impersonation, since the process-wide COM security is left alone.
HRESULT Impersonate(IUnknown* proxy) {
  return CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

Result<std::vector<Processor>> QueryProcessors() {
  MtaScope com;
  if (!com.Usable()) return Fail(ComError(com.hr, "COM init"));
  ComPtr<IWbemLocator> locator;
  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.Out()));
  if (FAILED(hr)) return Fail(ComError(hr, "WMI"));
  ComPtr<IWbemServices> services;
  Bstr ns(L"ROOT\\CIMV2");
  hr = locator->ConnectServer(ns.s, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
  if (FAILED(hr)) return Fail(ComError(hr, "WMI connect"));
  if (FAILED(hr = Impersonate(services.p))) return Fail(ComError(hr, "WMI security"));
  ComPtr<IEnumWbemClassObject> rows;
  Bstr language(L"WQL"), query(L"SELECT Name, NumberOfCores FROM Win32_Processor");
  hr = services->ExecQuery(language.s, query.s, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                           rows.Out());
  if (FAILED(hr)) return Fail(ComError(hr, "WMI query"));
  Impersonate(rows.p);  // an in-process enumerator has no proxy to set; that is fine

  std::vector<Processor> out;
  for (;;) {
    ComPtr<IWbemClassObject> row;
    ULONG got = 0;
    hr = rows->Next(WBEM_INFINITE, 1, row.Out(), &got);
    if (FAILED(hr)) return Fail(ComError(hr, "WMI query"));
    if (got == 0) break;
    Processor p;
    Variant name, cores;
    if (SUCCEEDED(row->Get(L"Name", 0, &name.v, nullptr, nullptr)) && name.v.vt == VT_BSTR && name.v.bstrVal)
      p.name = Narrow(name.v.bstrVal);
    if (SUCCEEDED(row->Get(L"NumberOfCores", 0, &cores.v, nullptr, nullptr))) {
      if (cores.v.vt == VT_I4) p.cores = cores.v.lVal;
      if (cores.v.vt == VT_UI4) p.cores = cores.v.ulVal;
    }
    out.push_back(std::move(p));
  }
  return out;
}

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
  explicit WinSystemInfo(reg::Registry& r) : registry(r) {}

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
    auto rtl = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!rtl || rtl(&v) != 0) return Fail("kernel version: RtlGetVersion failed");
    h.version = WindowsVersion(registry, v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
    h.uptime_seconds = GetTickCount64() / 1000;
    return h;
  }

  Result<std::vector<Processor>> Processors() override { return QueryProcessors(); }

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
  static WinSystemInfo info(NativeRegistry());
  return info;
}

}  // namespace vk
