#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "appdir/appdir.h"
#include "base/paths.h"
#include "fakes/fake_env.h"
#include "fakes/faulty_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk::appdir {
namespace {

Files& real() { return native_files(); }

TEST(ConfigBase, FollowsTheSystemsConvention) {
#ifdef _WIN32
  EXPECT_EQ(config_base(fakes::FakeEnv{{"AppData", "C:\\Users\\me\\AppData\\Roaming"}}), "C:\\Users\\me\\AppData\\Roaming");
#else
  EXPECT_EQ(config_base(fakes::FakeEnv{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/me"}}), "/x/cfg");
  EXPECT_EQ(config_base(fakes::FakeEnv{{"HOME", "/home/me"}}), "/home/me/.config");
#endif
  EXPECT_EQ(config_base(fakes::FakeEnv{}), ".");
}

TEST(Migrate, CopiesTheLegacyFolderOnce) {
  testing::TempDir base;
  base.write("corvane/state.json", R"({"welcomed":true})");
  base.write("corvane/auth.json", R"({"clientId":"x"})");
  base.write("corvane/sub/deep.txt", "deep");
  ASSERT_TRUE(migrate(real(), base.path()));
  EXPECT_EQ(*real().read_file(base.at("veskari/state.json")), R"({"welcomed":true})");
  EXPECT_EQ(*real().read_file(base.at("veskari/auth.json")), R"({"clientId":"x"})");
  EXPECT_EQ(*real().read_file(base.at("veskari/sub/deep.txt")), "deep");
  EXPECT_TRUE(exists(real(), base.at("corvane/state.json")));  // legacy left as it was
}

TEST(Migrate, NothingWhenTheNewFolderExistsOrNoLegacyFolder) {
  testing::TempDir base;
  base.write("corvane/state.json", "old");
  base.write("veskari/state.json", "new");
  ASSERT_TRUE(migrate(real(), base.path()));
  EXPECT_EQ(*real().read_file(base.at("veskari/state.json")), "new");

  testing::TempDir empty;
  ASSERT_TRUE(migrate(real(), empty.path()));
  EXPECT_FALSE(exists(real(), empty.at("veskari")));

  testing::TempDir file_only;  // a legacy "folder" that is a file
  file_only.write("corvane", "not a folder");
  ASSERT_TRUE(migrate(real(), file_only.path()));
  EXPECT_FALSE(exists(real(), file_only.at("veskari")));
}

TEST(Migrate, AFailedCopyLeavesNoPartialFolder) {
  testing::TempDir base;
  base.write("corvane/a.json", "a");
  base.write("corvane/b.json", "b");
  fakes::FaultyFiles files(real());
  files.fail_writes = {"b.json"};
  EXPECT_FALSE(migrate(files, base.path()));
  EXPECT_FALSE(exists(real(), base.at("veskari")));
  EXPECT_TRUE(migrate(real(), base.path()));  // the next run tries again
  EXPECT_EQ(*real().read_file(base.at("veskari/b.json")), "b");
}

TEST(Locator, MigratesOncePerRunEvenUnderConcurrentFirstUse) {
  testing::TempDir base;
  base.write("corvane/state.json", "{}");
#ifdef _WIN32
  fakes::FakeEnv env{{"AppData", base.path()}};
#else
  fakes::FakeEnv env{{"XDG_CONFIG_HOME", base.path()}};
#endif
  fakes::FaultyFiles files(real());
  files.list_delay = std::chrono::milliseconds(50);  // keep the first migration busy
  Locator locator;
  std::vector<std::thread> threads;
  std::vector<bool> saw_file(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      std::string d = locator.dir(env, files);
      saw_file[i] = exists(real(), path::join({d, "state.json"}));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(files.lists.load(), 1);  // one walk of the legacy tree
  for (bool saw : saw_file) EXPECT_TRUE(saw);  // nobody returned before the copy was done
  // Later calls only compute the path.
  (void)real().remove_all(base.at("veskari"));
  EXPECT_EQ(locator.dir(env, files), base.at("veskari"));
  EXPECT_FALSE(exists(real(), base.at("veskari")));
}

}  // namespace
}  // namespace vk::appdir
