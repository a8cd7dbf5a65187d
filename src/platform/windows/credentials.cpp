#include "platform/windows/win.h"

#include <wincred.h>

#include <memory>

#include "base/text.h"
#include "platform/credentials.h"
#include "platform/native.h"

namespace vk {
namespace {

struct CredFreeDeleter {
  void operator()(CREDENTIALW* c) const { CredFree(c); }
};

// Generic credentials named "service:account", as other programs find them.
std::wstring Target(const std::string& service, const std::string& account) { return Widen(service + ":" + account); }

struct CredentialManager final : Credentials {
  Result<std::string> Read(const std::string& service, const std::string& account) override {
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(Target(service, account).c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      DWORD code = GetLastError();
      return Fail(WinError(code, "reading the credential"));
    }
    std::unique_ptr<CREDENTIALW, CredFreeDeleter> cred(raw);
    return std::string(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  }

  Status Write(const std::string& service, const std::string& account, const std::string& secret) override {
    TRY_STATUS(CheckCredential(service, secret));
    std::wstring name = Target(service, account);
    std::wstring user = Widen(account);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = name.data();
    cred.UserName = user.data();
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&cred, 0)) return Fail(WinError(GetLastError(), "storing the credential"));
    return {};
  }

  Status Delete(const std::string& service, const std::string& account) override {
    if (!CredDeleteW(Target(service, account).c_str(), CRED_TYPE_GENERIC, 0))
      return Fail(WinError(GetLastError(), "deleting the credential"));
    return {};
  }
};

}  // namespace

Credentials& NativeCredentials() {
  static CredentialManager c;
  return c;
}

}  // namespace vk
