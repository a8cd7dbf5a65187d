#include <gtest/gtest.h>

#include "advisor/advisor.h"
#include "app/operations.h"
#include "overview/overview.h"

namespace vk {
namespace {

TEST(AdvisorOptions, OtherDrivesLeaveTheAskedDriveOutWhateverItsCase) {
  const std::vector<overview::Disk> disks = {
      {"C:", "NTFS", 500, 100, 80}, {"D:", "NTFS", 900, 700, 22}, {"E:", "exFAT", 64, 60, 6}};
  auto opts = SuggestionOptions("c:", disks, true);
  EXPECT_EQ(opts.drive, "c:");
  EXPECT_TRUE(opts.is_admin);
  EXPECT_EQ(opts.drive_size, 500u);
  ASSERT_EQ(opts.others.size(), 2u);
  EXPECT_EQ(opts.others[0].mount, "D:");
  EXPECT_EQ(opts.others[0].free, 700u);
  EXPECT_EQ(opts.others[1].mount, "E:");
  EXPECT_EQ(opts.others[1].free, 60u);
}

}  // namespace
}  // namespace vk
