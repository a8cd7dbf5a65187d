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

#ifndef _WIN32
// A volume is the mount point that holds a path, and is its own root.
TEST(Volumes, AVolumeIsTheMountThatHoldsAPath) {
  Volumes& v = NativeVolumes();
  EXPECT_EQ(v.VolumeName("/proc/self/status"), "/proc");
  EXPECT_EQ(v.Root("/proc"), "/proc");
  EXPECT_EQ(v.Root("/proc/self"), "") << "not a mount point";
  EXPECT_EQ(v.VolumeName("relative/path"), "");
  test::TempDir d;
  const std::string volume = v.VolumeName(d.Path());
  ASSERT_FALSE(volume.empty());
  EXPECT_TRUE(d.Path().starts_with(volume));
  EXPECT_EQ(v.Root(volume), volume);
  EXPECT_EQ(v.VolumeName(d.At("a/b")), volume) << "a path not there yet lies on its folder's volume";
}
#endif

}  // namespace
}  // namespace vk
