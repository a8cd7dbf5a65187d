// The advisor on Wine's or Windows' own drives: a profile folder is found on
// the drive letter its path names, and on no other.
#include <gtest/gtest.h>

#include "advisor/advisor.h"
#include "base/text.h"
#include "fakes/fake_env.h"
#include "mover/fixture.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

TEST(WinAdvisor, ProfileFoldersAreFoundOnTheirDriveLetter) {
  test::TempDir dir;
  test::SparseFile(dir.At("Downloads/setup.iso"), 1100ull << 20);
  fakes::FakeEnv env{{"USERPROFILE", dir.Path()}, {"SystemDrive", "c:"}};
  Sys sys = NativeSys();
  sys.env = &env;

  advisor::Sources src = advisor::NativeSources(sys);
  EXPECT_EQ(src.system_drive, "C:");
  EXPECT_EQ(src.system_root, "C:\\");
  EXPECT_EQ(src.profile_var, "USERPROFILE");
  std::string drive = advisor::VolumeOf(sys, dir.Path());
  ASSERT_EQ(drive.size(), 2u) << dir.Path();
  EXPECT_EQ(drive[1], ':');

  std::string lower_drive = AsciiLower(drive);
  auto got = advisor::Suggest(src, advisor::Options{lower_drive, {}, false});
  const advisor::Suggestion* downloads = nullptr;
  for (const auto& s : got)
    if (s.id == "downloads") downloads = &s;
  ASSERT_NE(downloads, nullptr) << advisor::ToJson(got).dump();
  EXPECT_EQ(downloads->size, 1100ull << 20);
  EXPECT_EQ(downloads->path, dir.At("Downloads"));

  std::string other = drive == "Q:" ? "R:" : "Q:";
  for (const auto& s : advisor::Suggest(src, advisor::Options{other, {}, false})) EXPECT_NE(s.id, "downloads");
}

}  // namespace
}  // namespace vk
