// The storage operations read a folder through the App's drive tables: from
// the drive's table while the process has administrator rights, else walked.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "app/app_fixture.h"
#include "fakes/fake_elevation.h"
#include "fakes/fake_raw_volumes.h"
#include "fakes/fake_volumes.h"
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

}  // namespace
}  // namespace vk
