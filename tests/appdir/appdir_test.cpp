#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "appdir/appdir.h"
#include "base/paths.h"
#include "fakes/fake_env.h"
#include "fakes/faulty_files.h"
#include "fakes/refusing_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk::appdir {
namespace {

Files& Real() { return NativeFiles(); }

TEST(ConfigBase, FollowsTheSystemsConvention) {
#ifdef _WIN32
  EXPECT_EQ(ConfigBase(fakes::FakeEnv{{"AppData", "C:\\Users\\me\\AppData\\Roaming"}}),
            "C:\\Users\\me\\AppData\\Roaming");
#else
  EXPECT_EQ(ConfigBase(fakes::FakeEnv{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/me"}}), "/x/cfg");
  EXPECT_EQ(ConfigBase(fakes::FakeEnv{{"HOME", "/home/me"}}), "/home/me/.config");
#endif
  EXPECT_EQ(ConfigBase(fakes::FakeEnv{}), ".");
}

// A configuration folder that is not known would be the working folder: its
// "corvane" is not copied into a "veskari" there.
TEST(Locator, MigratesOnlyInAKnownFolder) {
  test::TempDir cwd;
  cwd.Write("corvane/state.json", "{}");
  auto was = std::filesystem::current_path();
  std::filesystem::current_path(cwd.Path());
  fakes::RefusingFiles files(Real());
  Locator locator;
  std::string dir = locator.Dir(fakes::FakeEnv{}, files);
  std::filesystem::current_path(was);
  EXPECT_EQ(dir, path::Join({".", kName}));
  EXPECT_FALSE(Known(dir));
  EXPECT_EQ(files.Changes(), std::vector<std::string>{});
}

TEST(Migrate, CopiesTheLegacyFolderOnce) {
  test::TempDir base;
  base.Write("corvane/state.json", R"({"welcomed":true})");
  base.Write("corvane/auth.json", R"({"clientId":"x"})");
  base.Write("corvane/sub/deep.txt", "deep");
  ASSERT_TRUE(Migrate(Real(), base.Path()));
  EXPECT_EQ(*Real().ReadFile(base.At("veskari/state.json")), R"({"welcomed":true})");
  EXPECT_EQ(*Real().ReadFile(base.At("veskari/auth.json")), R"({"clientId":"x"})");
  EXPECT_EQ(*Real().ReadFile(base.At("veskari/sub/deep.txt")), "deep");
  EXPECT_TRUE(Exists(Real(), base.At("corvane/state.json")));  // legacy left as it was
}

TEST(Migrate, NothingWhenTheNewFolderExistsOrNoLegacyFolder) {
  test::TempDir base;
  base.Write("corvane/state.json", "old");
  base.Write("veskari/state.json", "new");
  ASSERT_TRUE(Migrate(Real(), base.Path()));
  EXPECT_EQ(*Real().ReadFile(base.At("veskari/state.json")), "new");

  test::TempDir empty;
  ASSERT_TRUE(Migrate(Real(), empty.Path()));
  EXPECT_FALSE(Exists(Real(), empty.At("veskari")));

  test::TempDir file_only;  // a legacy "folder" that is a file
  file_only.Write("corvane", "not a folder");
  ASSERT_TRUE(Migrate(Real(), file_only.Path()));
  EXPECT_FALSE(Exists(Real(), file_only.At("veskari")));
}

TEST(Migrate, AFailedCopyLeavesNoPartialFolder) {
  test::TempDir base;
  base.Write("corvane/a.json", "a");
  base.Write("corvane/b.json", "b");
  fakes::FaultyFiles files(Real());
  files.fail_writes = {"b.json"};
  EXPECT_FALSE(Migrate(files, base.Path()));
  EXPECT_FALSE(Exists(Real(), base.At("veskari")));
  EXPECT_TRUE(Migrate(Real(), base.Path()));  // the next run tries again
  EXPECT_EQ(*Real().ReadFile(base.At("veskari/b.json")), "b");
}

TEST(Locator, MigratesOncePerRunEvenUnderConcurrentFirstUse) {
  test::TempDir base;
  base.Write("corvane/state.json", "{}");
#ifdef _WIN32
  fakes::FakeEnv env{{"AppData", base.Path()}};
#else
  fakes::FakeEnv env{{"XDG_CONFIG_HOME", base.Path()}};
#endif
  fakes::FaultyFiles files(Real());
  files.list_delay = std::chrono::milliseconds(50);  // keep the first migration busy
  Locator locator;
  std::vector<std::thread> threads;
  std::vector<char> saw_file(8);  // not vector<bool>: its bits share words, so threads would race on them
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      std::string d = locator.Dir(env, files);
      saw_file[i] = Exists(Real(), path::Join({d, "state.json"}));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(files.lists.load(), 1);            // one walk of the legacy tree
  for (char saw : saw_file) EXPECT_TRUE(saw);  // nobody returned before the copy was done
  // Later calls only compute the path.
  (void)Real().RemoveAll(base.At("veskari"));
  EXPECT_EQ(locator.Dir(env, files), base.At("veskari"));
  EXPECT_FALSE(Exists(Real(), base.At("veskari")));
}

}  // namespace
}  // namespace vk::appdir
