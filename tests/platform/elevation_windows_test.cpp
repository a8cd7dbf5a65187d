// The elevation adapter, under Wine or Windows: administrator rights and the account.
#include <gtest/gtest.h>

#include "platform/elevation.h"
#include "platform/native.h"
#include "platform/sys.h"
#include "platform/windows/elevation_internal.h"
#include "platform/windows/win.h"

#include <shlobj.h>

namespace vk {
namespace {

// The shell's own answer, by another road than the adapter's token question.
TEST(WinElevation, AgreesWithTheShellAndIsWhatTheSystemBundleCarries) {
  Elevation& elevation = NativeElevation();
  EXPECT_EQ(elevation.IsAdmin(), IsUserAnAdmin() != FALSE);
  EXPECT_EQ(NativeSys().elevation, &elevation);
  // The tests run as the desktop's own user.
  EXPECT_EQ(elevation.OtherAccount(), std::nullopt);
}

// The account context: the tests run as the desktop user.
TEST(WinAccount, TheDesktopUserIsUs) {
  HANDLE raw = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
  Handle token(raw);
  std::vector<std::uint8_t> buf(256);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token.h, TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &size));
  PSID own = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;

  auto desktop = elevation::DesktopUserSid();  // Wine and a signed-in Windows run explorer.exe in our session
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(EqualSid(own, desktop->data()));
  EXPECT_EQ(NativeElevation().OtherAccount(), std::nullopt);
}

}  // namespace
}  // namespace vk
