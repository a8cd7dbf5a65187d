#include "platform/windows/win.h"

#include <shlobj.h>

#include "base/text.h"
#include "startup/startup.h"

namespace vk::startup {
namespace {

// {B97D20BB-F46A-4C97-BA10-5E3608430854} and {82A5EA35-D9CD-47C5-9629-E15D2F714E6E}.
constexpr GUID kStartup = {0xB97D20BB, 0xF46A, 0x4C97, {0xBA, 0x10, 0x5E, 0x36, 0x08, 0x43, 0x08, 0x54}};
constexpr GUID kCommonStartup = {0x82A5EA35, 0xD9CD, 0x47C5, {0x96, 0x29, 0xE1, 0x5D, 0x2F, 0x71, 0x4E, 0x6E}};

Result<std::string> KnownFolder(const GUID& id) {
  wchar_t* path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
  // The buffer is the caller's to free even when the call fails.
  std::string out = SUCCEEDED(hr) && path ? Narrow(path) : std::string();
  CoTaskMemFree(path);
  if (FAILED(hr)) return Fail(WinError(static_cast<DWORD>(hr), "SHGetKnownFolderPath"));
  return out;
}

}  // namespace

std::vector<Source> SystemSources() {
  return Sources([] { return KnownFolder(kStartup); }, [] { return KnownFolder(kCommonStartup); });
}

Status SetEnabled(const Sys& sys, std::string_view id, bool enable) {
  return SetEnabled(sys, SystemSources(), id, enable);
}

}  // namespace vk::startup
