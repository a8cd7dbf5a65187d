#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "app/app_fixture.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/recyclebin.h"
#include "state/state.h"
#include "support/file_times.h"
#include "support/tempdir.h"

namespace vk {
namespace {

// Linux only: there the Recycle Bin is a folder a test can break, which gives
// a result with an error whatever the process's rights.
#ifndef _WIN32
struct CleanupOpsTest : test::AppFixture {
  std::unique_ptr<RecycleBin> bin;
  CleanupOpsTest() {
    clock.t = test::RealNow();
    env = {{"XDG_CONFIG_HOME", dir.At("config")}, {"XDG_DATA_HOME", dir.At("data")}, {"TMPDIR", dir.At("tmp")}};
    EXPECT_TRUE(NativeFiles().MakeDirs(dir.At("tmp")));
    EXPECT_TRUE(NativeFiles().MakeDirs(dir.At("data/Trash")));
    std::filesystem::create_symlink("files", dir.At("data/Trash/files"));  // cannot be listed
    bin = RecycleBinFor(env, NativeFiles());
    sys.recycle_bin = bin.get();
    Start();
  }
  Time LastTidy() { return app->state->Get().last_tidy; }
  Json Run(std::vector<std::string> ids) {
    auto r = Call(*app, "RunCleanup", Json::array({ids}));
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : Json();
  }
};

TEST_F(CleanupOpsTest, TidyUpIsRecordedAtTheFirstResultWithoutAnError) {
  Json failed = Run({"recycle-bin"});
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["error"], "SHQueryRecycleBin failed: 0x80004005");
  EXPECT_TRUE(LastTidy().IsZero());

  EXPECT_TRUE(Run({"thumbnails"}).is_null());
  EXPECT_TRUE(Run({}).is_null());
  EXPECT_TRUE(LastTidy().IsZero());

  // One clean result among failed ones counts, though it freed nothing.
  Json mixed = Run({"recycle-bin", "crash-dumps"});
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0]["id"], "crash-dumps");
  EXPECT_FALSE(mixed[0].contains("error"));
  EXPECT_EQ(mixed[0]["freedBytes"], 0);
  EXPECT_EQ(LastTidy(), clock.t);
  EXPECT_EQ(Call(*app, "GetPrefs", Json::array())->at("daysSinceTidy"), 0);
}

TEST_F(CleanupOpsTest, ScanListsEveryTarget) {
  dir.Write("tmp/a", "12345");
  test::SetAge(dir.At("tmp/a"), clock.t, 48);
  auto r = Call(*app, "ScanCleanup", Json::array());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 11u);
  EXPECT_EQ((*r)[0]["id"], "user-temp");
  EXPECT_EQ((*r)[0]["bytes"], 5);
  EXPECT_TRUE(LastTidy().IsZero());
}
#endif

}  // namespace
}  // namespace vk
