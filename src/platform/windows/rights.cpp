// A folder's rights narrowed to administrators, for what every start trusts.
#include <memory>

#include "base/text.h"
#include "platform/windows/files_internal.h"
#include "platform/windows/win.h"

#include <aclapi.h>

namespace vk {

Status winfiles::ProtectFolder(const std::string& dir) {
  // Owned by Administrators, so no one else can rewrite its rights; full
  // control for SYSTEM and Administrators, read for everyone; nothing from above.
  struct Sid {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
  } system{}, admins{}, everyone{};
  for (auto [kind, out] :
       {std::pair{WinLocalSystemSid, &system}, {WinBuiltinAdministratorsSid, &admins}, {WinWorldSid, &everyone}}) {
    DWORD size = sizeof out->bytes;
    if (!CreateWellKnownSid(kind, nullptr, out->bytes, &size)) return Fail(WinError(GetLastError(), "protect", dir));
  }
  EXPLICIT_ACCESSW grants[3]{};
  const std::pair<Sid*, DWORD> rights[] = {
      {&system, GENERIC_ALL}, {&admins, GENERIC_ALL}, {&everyone, GENERIC_READ | GENERIC_EXECUTE}};
  for (int i = 0; i < 3; ++i) {
    grants[i].grfAccessPermissions = rights[i].second;
    grants[i].grfAccessMode = SET_ACCESS;
    grants[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    grants[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grants[i].Trustee.ptstrName = reinterpret_cast<LPWSTR>(rights[i].first->bytes);
  }
  PACL dacl = nullptr;
  if (DWORD e = SetEntriesInAclW(3, grants, nullptr, &dacl); e != ERROR_SUCCESS)
    return Fail(WinError(e, "protect", dir));
  std::unique_ptr<ACL, decltype(&LocalFree)> owned(dacl, &LocalFree);
  std::wstring w = Widen(dir);
  DWORD e = SetNamedSecurityInfoW(
      w.data(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, admins.bytes,
      nullptr, dacl, nullptr);
  if (e != ERROR_SUCCESS) return Fail(WinError(e, "protect", dir));
  return {};
}

}  // namespace vk
