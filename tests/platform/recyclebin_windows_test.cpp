// The shell's file operation takes an item into the Recycle Bin, asking and
// showing nothing.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/native.h"
#include "platform/recyclebin.h"
#include "platform/windows/recycle_internal.h"
#include "support/tempdir.h"
#include "support/wine.h"

#include <shellapi.h>
#include <shobjidl.h>

namespace vk {
namespace {

TEST(RecycleBinWindows, TheOperationRecyclesAndNeverAsks) {
  EXPECT_TRUE(winrecycle::kFlags & FOFX_RECYCLEONDELETE);
  EXPECT_TRUE(winrecycle::kFlags & FOFX_EARLYFAILURE);  // an item the bin cannot take is never deleted instead
  for (DWORD quiet : {FOF_NOCONFIRMATION, FOF_NOERRORUI, FOF_SILENT}) EXPECT_TRUE(winrecycle::kFlags & quiet);
}

TEST(RecycleBinWindows, AFileGoesToTheBin) {
  test::TempDir dir;
  dir.Write("copy.txt", "a copy");
  auto moved = NativeRecycleBin().Recycle(dir.At("copy.txt"));
  if (!moved && test_support::UnderWine()) {
    const auto hr = static_cast<HRESULT>(moved.error().code);
    if (hr == REGDB_E_CLASSNOTREG || hr == E_NOTIMPL || hr == E_NOINTERFACE)
      GTEST_SKIP() << "Wine lacks IFileOperation's recycling: " << moved.error().message;
  }
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("copy.txt")));
  // A missing item is an error.
  EXPECT_FALSE(NativeRecycleBin().Recycle(dir.At("none.txt")));
}

}  // namespace
}  // namespace vk
