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

// The keep list through the operations, as the page and `veskari call` use it:
// entries checked, kept in the preferences, and heeded by scan, preview and clean.
TEST_F(CleanupOpsTest, KeepListFromAddingToCleaning) {
  dir.Write("tmp/a.log", "12345");
  dir.Write("tmp/b.bin", "123");
  dir.Write("tmp/sub/c.bin", "1");
  for (const char* f : {"tmp/a.log", "tmp/b.bin", "tmp/sub/c.bin"}) test::SetAge(dir.At(f), clock.t, 48);

  struct Case {
    std::string entry;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"user-temp:*.log", nullptr},
      {dir.At("tmp/sub") + "/", nullptr},  // stored cleaned
      {"user-temp:*.log", nullptr},        // a duplicate changes nothing
      {"thumbnail:*.db", "unknown cleanup target \"thumbnail\""},
      {"recycle-bin:x", "the Recycle Bin is emptied as a whole; nothing in it can be kept"},
      {"tmp/b.bin", "a kept path must be absolute: \"tmp/b.bin\""},
  };
  for (const auto& c : cases) {
    auto r = Call(*app, "AddCleanupKeep", Json::array({c.entry}));
    if (c.error) {
      ASSERT_FALSE(r) << c.entry;
      EXPECT_EQ(r.error().message, c.error);
    } else {
      EXPECT_TRUE(r) << c.entry << ": " << r.error().message;
    }
  }
  EXPECT_EQ(*Call(*app, "GetCleanupKeep", Json::array()), Json::array({"user-temp:*.log", dir.At("tmp/sub")}));

  Json scan = *Call(*app, "ScanCleanup", Json::array());
  EXPECT_EQ(scan[0]["id"], "user-temp");
  EXPECT_EQ(scan[0]["bytes"], 3);
  EXPECT_EQ(scan[0]["keptFiles"], 2);
  EXPECT_EQ(scan[0]["keptBytes"], 6);

  // The options may be left off.
  Json preview = *Call(*app, "PreviewCleanup", Json::array({"user-temp"}));
  EXPECT_EQ(preview["totalFiles"], 3);
  ASSERT_EQ(preview["files"].size(), 3u);
  EXPECT_EQ(preview["files"][0]["path"], dir.At("tmp/a.log"));
  EXPECT_EQ(preview["files"][0]["kept"], true);
  EXPECT_EQ(preview["files"][1]["kept"], false);
  EXPECT_EQ(Call(*app, "PreviewCleanup", Json::array({"user-temp", Json{{"filter", "B.B"}}}))->at("totalFiles"), 1);

  Run({"user-temp"});
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("tmp/a.log")));
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("tmp/sub/c.bin")));
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("tmp/b.bin")));

  // Removed in the form it was given, as the page sends back what it listed.
  ASSERT_TRUE(Call(*app, "RemoveCleanupKeep", Json::array({dir.At("tmp/sub") + "/"})));
  ASSERT_TRUE(Call(*app, "RemoveCleanupKeep", Json::array({"user-temp:*.log"})));
  EXPECT_TRUE(Call(*app, "GetCleanupKeep", Json::array())->empty());
  Run({"user-temp"});
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("tmp/a.log")));
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("tmp/sub/c.bin")));
}
#endif

}  // namespace
}  // namespace vk
