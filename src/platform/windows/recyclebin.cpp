// The Recycle Bin through shell32, whose two functions are looked up by name
// in the system folder's shell32.dll once.
#include "platform/recyclebin.h"
#include "platform/native.h"
#include "platform/windows/recycle_internal.h"
#include "platform/windows/win.h"

#include <sddl.h>

#include "base/text.h"

namespace vk {
namespace {

using QueryFn = HRESULT(WINAPI*)(LPCWSTR root, ShQueryRbInfo* info);
using EmptyFn = HRESULT(WINAPI*)(HWND window, LPCWSTR root, DWORD flags);

template <class Fn>
Fn Lookup(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  return p ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p)) : nullptr;
}

std::uint32_t FromWin32(DWORD code) { return code ? 0x80070000u | (code & 0xFFFF) : 0x80004005u; }

struct Shell32 {
  HMODULE module = nullptr;
  QueryFn query = nullptr;
  EmptyFn empty = nullptr;
  std::uint32_t load_error = 0;  // the HRESULT of a failed lookup

  Shell32() {
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      load_error = FromWin32(GetLastError());
      return;
    }
    std::wstring path(dir, n);
    path += L"\\shell32.dll";
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
      load_error = FromWin32(GetLastError());
      return;
    }
    query = Lookup<QueryFn>(module, "SHQueryRecycleBinW");
    empty = Lookup<EmptyFn>(module, "SHEmptyRecycleBinW");
    if (!query || !empty) load_error = FromWin32(ERROR_PROC_NOT_FOUND);
  }
  ~Shell32() {
    if (module) FreeLibrary(module);
  }
  Shell32(const Shell32&) = delete;
  Shell32& operator=(const Shell32&) = delete;
};

// Built on first use; the language makes that safe when two threads race to it.
const Shell32& LoadedShell32() {
  static const Shell32 kS;
  return kS;
}

struct ShellRecycleBin final : RecycleBin {
  std::uint32_t SHQueryRecycleBin(ShQueryRbInfo& info) override {
    const Shell32& s = LoadedShell32();
    if (!s.query) return s.load_error;
    return static_cast<std::uint32_t>(s.query(nullptr, &info));
  }
  std::uint32_t SHEmptyRecycleBin(std::uint32_t flags) override {
    const Shell32& s = LoadedShell32();
    if (!s.empty) return s.load_error;
    return static_cast<std::uint32_t>(s.empty(nullptr, nullptr, flags));
  }
  Status Recycle(const std::string& path) override { return winrecycle::Recycle(path); }
  std::vector<std::string> ItemFolders() override {
    std::wstring sid = OwnSid();
    if (sid.empty()) return {};
    wchar_t drives[512];
    DWORD n = GetLogicalDriveStringsW(512, drives);
    if (n == 0 || n >= 512) return {};
    std::vector<std::string> out;
    for (const wchar_t* d = drives; *d; d += wcslen(d) + 1)
      if (GetDriveTypeW(d) == DRIVE_FIXED) out.push_back(Narrow(std::wstring(d) + L"$Recycle.Bin\\" + sid));
    return out;
  }

 private:
  // The user's SID as text, as the bin names each user's folder.
  static std::wstring OwnSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<std::uint8_t> buf(size);
    if (!GetTokenInformation(token.h, TokenUser, buf.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) return {};
    struct LocalFreer {
      void operator()(wchar_t* p) const { LocalFree(p); }
    };
    std::unique_ptr<wchar_t, LocalFreer> owned(text);
    return std::wstring(owned.get());
  }
};

}  // namespace

std::unique_ptr<RecycleBin> RecycleBinFor(const Env&, Files&) { return std::make_unique<ShellRecycleBin>(); }

RecycleBin& NativeRecycleBin() {
  static ShellRecycleBin bin;
  return bin;
}

}  // namespace vk
