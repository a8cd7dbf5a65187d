#include "platform/windows/win.h"

#include <sddl.h>
#include <tlhelp32.h>

#include "base/text.h"
#include "platform/elevation.h"
#include "platform/native.h"
#include "platform/windows/elevation_internal.h"

namespace vk::elevation {
namespace {

using Sid = std::vector<std::uint8_t>;

// The user SID of an open token.
std::optional<Sid> UserOfToken(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> buf(size);
  if (!GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  if (!IsValidSid(sid)) return std::nullopt;
  auto* bytes = static_cast<const std::uint8_t*>(sid);
  return Sid(bytes, bytes + GetLengthSid(sid));
}

std::optional<Sid> OwnUser() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  Handle token(raw);
  return UserOfToken(token.h);
}

std::optional<Sid> ProcessUser(DWORD pid) {
  std::optional<Sid> user;
  HANDLE raw = nullptr;
  {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return std::nullopt;
    if (!OpenProcessToken(process.h, TOKEN_QUERY, &raw)) return std::nullopt;
  }
  Handle token(raw);
  return UserOfToken(token.h);
}

std::string AccountName(Sid& sid) {
  DWORD name_len = 0, domain_len = 0;
  SID_NAME_USE use;
  LookupAccountSidW(nullptr, sid.data(), nullptr, &name_len, nullptr, &domain_len, &use);
  if (name_len > 0) {
    std::wstring name(name_len, L'\0'), domain(domain_len, L'\0');
    if (LookupAccountSidW(nullptr, sid.data(), name.data(), &name_len, domain.data(), &domain_len, &use)) {
      name.resize(name_len);
      domain.resize(domain_len);
      return Narrow(domain) + "\\" + Narrow(name);
    }
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid.data(), &text)) return "";
  std::string out = Narrow(text);
  LocalFree(text);
  return out;
}

}  // namespace

std::optional<Sid> DesktopUserSid() {
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return std::nullopt;
  DWORD own_session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &own_session)) own_session = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot.h, &entry); ok; ok = Process32NextW(snapshot.h, &entry)) {
    if (!IEquals(Narrow(entry.szExeFile), "explorer.exe")) continue;
    DWORD session = 0;
    if (!ProcessIdToSessionId(entry.th32ProcessID, &session) || session != own_session) continue;
    if (auto user = ProcessUser(entry.th32ProcessID)) return user;
  }
  return std::nullopt;
}

std::optional<std::string> OtherAccountOfProcess() {
  auto own = OwnUser();
  if (!own) return std::nullopt;
  auto desktop = DesktopUserSid();
  if (!desktop) return std::nullopt;
  if (EqualSid(own->data(), desktop->data())) return std::nullopt;
  std::string name = AccountName(*own);
  if (name.empty()) return std::nullopt;  // neither the lookup nor the string form answered
  return name;
}

namespace {

struct WinElevation final : Elevation {
  bool IsAdmin() override {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    Handle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.h, TokenElevation, &elevation, sizeof elevation, &size)) return false;
    return elevation.TokenIsElevated != 0;
  }
  std::optional<std::string> OtherAccount() override { return OtherAccountOfProcess(); }
};

}  // namespace
}  // namespace vk::elevation

namespace vk {

Elevation& NativeElevation() {
  static elevation::WinElevation adapter;
  return adapter;
}

}  // namespace vk
