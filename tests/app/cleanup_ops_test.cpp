#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "state/state.h"
#include "support/file_times.h"
#include "support/tempdir.h"

namespace vk {
namespace {

// Linux only: there the Recycle Bin is a folder a test can break, which gives
// a result with an error whatever the process's rights.
#ifndef _WIN32
struct CleanupOpsTest : ::testing::Test {
  testing::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  std::unique_ptr<App> app;
  CleanupOpsTest() {
    clock.t = testing::real_now();
    env = {{"XDG_CONFIG_HOME", dir.at("config")}, {"XDG_DATA_HOME", dir.at("data")}, {"TMPDIR", dir.at("tmp")}};
    EXPECT_TRUE(native_files().make_dirs(dir.at("tmp")));
    EXPECT_TRUE(native_files().make_dirs(dir.at("data/Trash")));
    std::filesystem::create_symlink("files", dir.at("data/Trash/files"));  // cannot be listed
    Sys sys;
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &native_files();
    app = NewApp(sys);
  }
  Time last_tidy() { return app->state->Get().last_tidy; }
  json run(std::vector<std::string> ids) {
    auto r = call(*app, "RunCleanup", json::array({ids}));
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : json();
  }
};

TEST_F(CleanupOpsTest, TidyUpIsRecordedAtTheFirstResultWithoutAnError) {
  json failed = run({"recycle-bin"});
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["error"], "SHQueryRecycleBin failed: 0x80004005");
  EXPECT_TRUE(last_tidy().is_zero());

  EXPECT_TRUE(run({"thumbnails"}).is_null());
  EXPECT_TRUE(run({}).is_null());
  EXPECT_TRUE(last_tidy().is_zero());

  // One clean result among failed ones counts, though it freed nothing.
  json mixed = run({"recycle-bin", "crash-dumps"});
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0]["id"], "crash-dumps");
  EXPECT_FALSE(mixed[0].contains("error"));
  EXPECT_EQ(mixed[0]["freedBytes"], 0);
  EXPECT_EQ(last_tidy(), clock.t);
  EXPECT_EQ(call(*app, "GetPrefs", json::array())->at("daysSinceTidy"), 0);
}

TEST_F(CleanupOpsTest, ScanListsEveryTarget) {
  dir.write("tmp/a", "12345");
  testing::set_age(dir.at("tmp/a"), clock.t, 48);
  auto r = call(*app, "ScanCleanup", json::array());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 11u);
  EXPECT_EQ((*r)[0]["id"], "user-temp");
  EXPECT_EQ((*r)[0]["bytes"], 5);
  EXPECT_TRUE(last_tidy().is_zero());
}
#endif

}  // namespace
}  // namespace vk
