// The elevation adapter, under Wine or Windows.
#include <gtest/gtest.h>

#include "platform/elevation.h"
#include "platform/native.h"
#include "platform/sys.h"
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

}  // namespace
}  // namespace vk
