#include <gtest/gtest.h>

#include "platform/native.h"
#include "platform/volumes.h"
#include "support/tempdir.h"

namespace vk {
namespace {

TEST(Volumes, DeviceIsSharedWithinAFileSystemAndMissingPathsFail) {
  test::TempDir d;
  d.Write("sub/file.txt", "x");
  auto root = NativeVolumes().DeviceOf(d.Path());
  ASSERT_TRUE(root) << root.error().message;
  for (const char* inside : {"sub", "sub/file.txt"}) {
    auto dev = NativeVolumes().DeviceOf(d.At(inside));
    ASSERT_TRUE(dev) << inside << ": " << dev.error().message;
    EXPECT_EQ(*dev, *root) << inside;
  }
  EXPECT_FALSE(NativeVolumes().DeviceOf(d.At("missing")));
#ifndef _WIN32
  // /proc is a file system of its own, never the temporary folder's.
  auto proc = NativeVolumes().DeviceOf("/proc");
  ASSERT_TRUE(proc);
  EXPECT_NE(*proc, *root);
#endif
}

}  // namespace
}  // namespace vk
