// The storage operations read a folder through the App's drive tables: from
// the drive's table while the process has administrator rights, else walked.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "app/app.h"
#include "app/app_fixture.h"
#include "base/json_text.h"
#include "fakes/fake_elevation.h"
#include "fakes/fake_raw_volumes.h"
#include "fakes/fake_volumes.h"
#include "storage/storage.h"
#include "support/ntfs_image.h"

namespace vk {
namespace {

struct StorageOps : test::AppFixture {
  fakes::FakeVolumes volumes;
  fakes::FakeElevation elevation;
  fakes::FakeRawVolumes raw;

  StorageOps() {
    dir.Write("d/on-disk.txt", "12345");
    volumes.volumes["D:"] = {dir.At("d")};
    raw.images["\\\\.\\D:"] = test::BuildImage({{.number = 16, .names = {{5, "in-table.bin", 1}}, .size = 700}});
    sys.volumes = &volumes;
    sys.elevation = &elevation;
    sys.raw_volumes = &raw;
    Start();
  }
  // The name of the first file or folder each operation answers.
  std::string First(const char* op) {
    auto r = Call(*app, op, Json::array({dir.At("d")}));
    EXPECT_TRUE(r) << op << ": " << r.error().message;
    if (!r) return "";
    if (r->contains("entries")) return (*r)["entries"][0]["name"];
    if (r->contains("files")) return (*r)["files"][0]["name"];
    return (*r)["tree"]["children"][0]["name"];
  }
};

TEST_F(StorageOps, AnElevatedCallOnALocalNtfsDriveAnswersFromItsTable) {
  for (const char* op : {"AnalyzeFolder", "LargestFiles", "AnalyzeTree"}) EXPECT_EQ(First(op), "in-table.bin") << op;
  elevation.admin = false;
  for (const char* op : {"AnalyzeFolder", "LargestFiles", "AnalyzeTree"}) EXPECT_EQ(First(op), "on-disk.txt") << op;
}

// The tree goes through the dispatcher as text written straight from it: the
// tree's own value as it dumps, with the snapshot's member last when asked for.
TEST_F(StorageOps, AnalyzeTreeAnswersTheTreesTextThroughTheDispatcher) {
  elevation.admin = false;
  dir.Write("d/sub/Grüße 'dü'.txt", "xyz");
  dir.Write("d/sub/日本.TXT", "abcdef");
  enum class Snapshot { NotAsked, Taken, NotDue };
  struct Case {
    Json options;
    int depth;
    Snapshot snapshot;
  } cases[] = {
      {nullptr, storage::kDefaultTreeDepth, Snapshot::NotAsked},
      {{{"depth", 1}}, 1, Snapshot::NotAsked},
      {{{"snapshot", true}, {"depth", 2}}, 2, Snapshot::Taken},
      {{{"snapshot", true}}, storage::kDefaultTreeDepth, Snapshot::NotDue},  // one a day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DumpJson(c.options));
    auto answer = Dispatch(*app, "AnalyzeTree", Json::array({dir.At("d"), c.options}));
    ASSERT_TRUE(answer) << answer.error().message;
    ASSERT_TRUE(std::holds_alternative<JsonText>(*answer));
    const std::string& text = std::get<JsonText>(*answer).text;
    auto tree = storage::AnalyzeTree(*sys.files, dir.At("d"), c.depth, clock.Now());
    ASSERT_TRUE(tree) << tree.error().message;
    Json want = storage::ToJson(*tree);
    auto got = ParseJson(text);
    ASSERT_TRUE(got) << text;
    if (c.snapshot == Snapshot::Taken) {
      EXPECT_TRUE((*got)["snapshot"].is_string()) << text;
      want["snapshot"] = (*got)["snapshot"];
    }
    if (c.snapshot == Snapshot::NotDue) want["snapshot"] = nullptr;
    EXPECT_EQ(text, DumpJson(want));
  }
}

}  // namespace
}  // namespace vk
