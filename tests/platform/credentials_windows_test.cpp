#include "platform/credentials.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/native.h"
#include "platform/windows/win.h"

#include <wincred.h>

namespace vk {
namespace {

TEST(CredentialManager, WriteReadDelete) {
  Credentials& store = NativeCredentials();
  std::string service = "veskari-test-" + std::to_string(GetCurrentProcessId());
  const std::string account = "oidc-refresh-token";

  auto missing = store.Read(service, account);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, kErrNotFound);

  ASSERT_TRUE(store.Write(service, account, "first"));
  ASSERT_TRUE(store.Write(service, account, "second token"));
  EXPECT_EQ(store.Read(service, account).value_or(""), "second token");
  // The entry is the generic credential "service:account" with the account as user.
  CREDENTIALW* raw = nullptr;
  ASSERT_TRUE(CredReadW(Widen(service + ":" + account).c_str(), CRED_TYPE_GENERIC, 0, &raw));
  EXPECT_EQ(Narrow(raw->UserName), account);
  EXPECT_EQ(raw->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(raw->CredentialBlobSize, 12u);
  CredFree(raw);

  ASSERT_TRUE(store.Delete(service, account));
  EXPECT_EQ(store.Read(service, account).error().code, kErrNotFound);
  EXPECT_EQ(store.Delete(service, account).error().code, kErrNotFound);
}

TEST(CredentialManager, Limits) {
  Credentials& store = NativeCredentials();
  std::string service = "veskari-limits-" + std::to_string(GetCurrentProcessId());
  EXPECT_FALSE(store.Write(service, "a", std::string(2561, 'x')));
  EXPECT_EQ(store.Read(service, "a").error().code, kErrNotFound);  // refused before the store was asked
  ASSERT_TRUE(store.Write(service, "a", std::string(2560, 'x')));
  EXPECT_EQ(store.Read(service, "a").value_or("").size(), 2560u);
  EXPECT_TRUE(store.Delete(service, "a"));
  EXPECT_FALSE(store.Write(std::string(512, 's'), "a", "x"));
}

}  // namespace
}  // namespace vk
