#include "platform/windows/win.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "platform/native.h"
#include "platform/processes.h"

namespace vk {
namespace {

double Seconds(const FILETIME& f) {
  return static_cast<double>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
}

struct WinProcess final : ProcessHandle {
  DWORD id;
  Handle h;  // null when the process exists but refuses even limited queries
  std::optional<std::int32_t> parent_id;

  WinProcess(DWORD pid, Handle handle) : id(pid), h(std::move(handle)) {}

  std::int32_t Pid() const override { return static_cast<std::int32_t>(id); }

  Error NoAccess() const { return WinError(ERROR_ACCESS_DENIED, "open process", std::to_string(id)); }

  Result<std::string> Name() override {
    if (id == 0) return std::string("System Idle Process");
    if (id == 4) return std::string("System");
    std::string path = TRY(Exe());
    return winpath::Base(path);
  }

  Result<std::string> Exe() override {
    if (!h) return Fail(NoAccess());
    // Most paths fit the first buffer; a long one gets the full 32,768 characters.
    std::wstring buf(MAX_PATH * 2, L'\0');
    for (;;) {
      DWORD size = static_cast<DWORD>(buf.size());
      if (QueryFullProcessImageNameW(h.h, 0, buf.data(), &size)) return Narrow(std::wstring_view(buf.data(), size));
      DWORD err = GetLastError();
      if (err != ERROR_INSUFFICIENT_BUFFER || buf.size() >= 32768) return Fail(WinError(err, "image path"));
      buf.resize(32768);
    }
  }

  Result<double> CpuSeconds() override {
    if (!h) return Fail(NoAccess());
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(h.h, &created, &exited, &kernel, &user))
      return Fail(WinError(GetLastError(), "process times"));
    return Seconds(kernel) + Seconds(user);
  }

  Result<std::uint64_t> WorkingSet() override {
    if (!h) return Fail(NoAccess());
    PROCESS_MEMORY_COUNTERS m{};
    if (!GetProcessMemoryInfo(h.h, &m, sizeof m)) return Fail(WinError(GetLastError(), "process memory"));
    return static_cast<std::uint64_t>(m.WorkingSetSize);
  }

  // A process's parent ID is fixed at its creation, so one snapshot per handle serves.
  Result<std::int32_t> Parent() override {
    if (parent_id) return *parent_id;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return Fail(WinError(GetLastError(), "process snapshot"));
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snapshot.h, &e); ok; ok = Process32NextW(snapshot.h, &e)) {
      if (e.th32ProcessID == id) {
        parent_id = static_cast<std::int32_t>(e.th32ParentProcessID);
        return *parent_id;
      }
    }
    return Fail(WinError(ERROR_NOT_FOUND, "parent process"));
  }

  Status Terminate() override {
    // While h is held the ID cannot name another process, so opening it again reaches this one.
    Handle t(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    if (!t) return Fail(WinError(GetLastError()));
    if (!TerminateProcess(t.h, 1)) return Fail(WinError(GetLastError()));
    return {};
  }
};

struct WinVersion final : VersionResource {
  std::vector<std::uint8_t> block;

  std::optional<std::pair<void*, UINT>> Query(const std::string& sub_block) const {
    void* p = nullptr;
    UINT len = 0;
    std::wstring sub = Widen(sub_block);
    if (!VerQueryValueW(block.data(), sub.c_str(), &p, &len) || !p) return std::nullopt;
    return std::pair{p, len};
  }
  std::optional<std::vector<std::uint8_t>> Bytes(const std::string& sub_block) const override {
    auto v = Query(sub_block);
    if (!v) return std::nullopt;
    auto* b = static_cast<const std::uint8_t*>(v->first);
    return std::vector<std::uint8_t>(b, b + v->second);
  }
  std::optional<std::u16string> Text(const std::string& sub_block) const override {
    auto v = Query(sub_block);
    if (!v) return std::nullopt;
    return std::u16string(static_cast<const char16_t*>(v->first), v->second);  // length in characters
  }
};

struct WinProcesses final : Processes {
  Result<std::vector<std::int32_t>> Pids() override {
    std::vector<DWORD> ids(1024);
    for (;;) {
      DWORD bytes = 0;
      DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
      if (!EnumProcesses(ids.data(), capacity, &bytes)) return Fail(WinError(GetLastError(), "EnumProcesses"));
      if (bytes < capacity) {
        ids.resize(bytes / sizeof(DWORD));
        break;
      }
      ids.resize(ids.size() + 1024);
    }
    std::vector<std::int32_t> out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end());
    return out;
  }

  Result<std::unique_ptr<ProcessHandle>> Open(std::int32_t pid) override {
    DWORD id = static_cast<DWORD>(pid);
    Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!h) {
      DWORD err = GetLastError();
      // Access denied still means the process exists (System, protected processes).
      if (err != ERROR_ACCESS_DENIED) return Fail(WinError(err, "open process", std::to_string(pid)));
    }
    return std::make_unique<WinProcess>(id, std::move(h));
  }

  std::int32_t Self() override { return static_cast<std::int32_t>(GetCurrentProcessId()); }

  Result<std::unique_ptr<VersionResource>> OpenVersionResource(const std::string& path) override {
    std::wstring wpath = Widen(path);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &ignored);
    if (size == 0) return Fail(WinError(GetLastError(), "version resource", path));
    auto res = std::make_unique<WinVersion>();
    res->block.resize(size);
    if (!GetFileVersionInfoW(wpath.c_str(), 0, size, res->block.data()))
      return Fail(WinError(GetLastError(), "version resource", path));
    return res;
  }
};

}  // namespace

Processes& NativeProcesses() {
  static WinProcesses p;
  return p;
}

}  // namespace vk
