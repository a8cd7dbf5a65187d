// The storage calls over a drive's file table: when the table answers, when
// the walker does instead, and how long one read serves.
#include "ntfs/volume_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "fakes/fake_clock.h"
#include "fakes/fake_elevation.h"
#include "fakes/fake_raw_volumes.h"
#include "fakes/fake_volumes.h"
#include "platform/native.h"
#include "storage/chooser.h"
#include "support/ntfs_image.h"
#include "support/tempdir.h"

namespace vk::ntfs {
namespace {

test::ImageRecord TableFile(std::uint32_t n, std::string name, std::uint64_t size) {
  test::ImageRecord r;
  r.number = n;
  r.size = size;
  r.names.push_back({5, std::move(name), 1});
  return r;
}

struct VolumeTablesTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeClock clock;
  fakes::FakeVolumes volumes;
  fakes::FakeElevation elevation;
  fakes::FakeRawVolumes raw;
  Sys sys;
  std::optional<VolumeTables> tables;
  std::string root;

  VolumeTablesTest() {
    // The drive is a real folder for the walker, with other files than its table.
    root = dir.At("d");
    dir.Write("d/on-disk.txt", "12345");
    dir.Write("d/only-on-disk/x.txt", "x");
    volumes.volumes["D:"] = {root};
    Reset();
    sys.clock = &clock;
    sys.files = &NativeFiles();
    sys.volumes = &volumes;
    sys.elevation = &elevation;
    sys.raw_volumes = &raw;
    Start();
  }

  // Tables that have read nothing yet.
  void Start() { tables.emplace(sys); }
  // The drive as first set up.
  void Reset() {
    elevation.admin = true;
    volumes.volumes["D:"] = {root};
    raw.images["\\\\.\\D:"] = test::BuildImage({TableFile(16, "in-table.bin", 700), TableFile(17, "second.bin", 50)});
  }

  Json Analyze(const std::string& path) {
    auto r = storage::Analyze(*tables, path);
    EXPECT_TRUE(r) << r.error().message;
    return r ? storage::ToJson(*r) : Json();
  }
  static std::vector<std::string> Names(const Json& answer) {
    std::vector<std::string> names;
    for (const auto& e : answer["entries"]) names.push_back(e["name"]);
    return names;
  }
};

TEST_F(VolumeTablesTest, AnElevatedCallOnALocalNtfsDriveAnswersFromItsTable) {
  Json a = Analyze(root);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"in-table.bin", "second.bin"}));
  EXPECT_EQ(a["total"], 750);
  EXPECT_EQ(a["entries"][0]["path"], path::Join({root, "in-table.bin"}));
  auto largest = storage::LargestFiles(*tables, root, storage::kDefaultLargest);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->files[0].name, "in-table.bin");
  auto tree = storage::AnalyzeTree(*tables, root, storage::kDefaultTreeDepth, clock.t);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->total, 750u);
}

TEST_F(VolumeTablesTest, TheWalkerAnswersWhereNoTableCan) {
  struct Case {
    const char* what;
    std::function<void(VolumeTablesTest&)> set;
  };
  const Case cases[] = {
      {"without administrator rights", [](auto& t) { t.elevation.admin = false; }},
      {"on a FAT drive", [](auto& t) { t.volumes.volumes["D:"].file_system = std::string("FAT32"); }},
      {"on a network drive", [](auto& t) { t.volumes.volumes["D:"].type = DriveType::Remote; }},
      {"when the drive cannot be opened", [](auto& t) { t.raw.images.clear(); }},
      {"when the drive is no NTFS volume", [](auto& t) { std::memset(t.raw.images.begin()->second.data(), 0, 512); }},
  };
  for (const auto& c : cases) {
    Reset();
    c.set(*this);
    Start();
    EXPECT_EQ(Names(Analyze(root)), (std::vector<std::string>{"on-disk.txt", "only-on-disk"})) << c.what;
  }
  Reset();
  Start();
  // A folder the table does not hold, as one reached through a junction, goes to the walker too.
  EXPECT_EQ(Names(Analyze(path::Join({root, "only-on-disk"}))), (std::vector<std::string>{"x.txt"}));
}

TEST_F(VolumeTablesTest, OneReadServesUntilTheJournalMovesOrAMinutePasses) {
  tables->SetWalkBelow(1);  // no folder is small enough to walk instead
  Analyze(root);
  int one_read = raw.reads;
  ASSERT_GT(one_read, 2);
  Analyze(root);
  clock.AdvanceHours(50.0 / 3600);
  Analyze(root);
  EXPECT_EQ(raw.reads, one_read) << "read again within the minute";
  clock.AdvanceHours(11.0 / 3600);
  Analyze(root);
  EXPECT_EQ(raw.reads, 2 * one_read) << "a minute on";
  raw.journal = 101;
  Analyze(root);
  EXPECT_EQ(raw.reads, 3 * one_read) << "the journal moved";
}

// After the drive has changed, a folder the last read found small is walked
// instead of the whole table read again; a big one is read again.
TEST_F(VolumeTablesTest, AfterAChangeASmallFolderIsWalkedAndABigOneReadAgain) {
  tables->SetWalkBelow(3);
  raw.images["\\\\.\\D:"] =
      test::BuildImage({TableFile(16, "one.bin", 1), TableFile(17, "two.bin", 2), TableFile(18, "three.bin", 3)});
  Analyze(root);
  int one_read = raw.reads;
  raw.journal = 101;
  // The table holds nothing below "only-on-disk": small, walked.
  EXPECT_EQ(Names(Analyze(path::Join({root, "only-on-disk"}))), (std::vector<std::string>{"x.txt"}));
  EXPECT_EQ(raw.reads, one_read);
  // The root holds three entries: read again.
  EXPECT_EQ(Names(Analyze(root)), (std::vector<std::string>{"three.bin", "two.bin", "one.bin"}));
  EXPECT_EQ(raw.reads, 2 * one_read);
}

TEST_F(VolumeTablesTest, RecordsTheTableLeftOutMakeTheAnswerPartial) {
  auto& image = raw.images.begin()->second;
  image[test::RecordOffset(17) + 510] = std::byte{0x42};  // torn
  Json a = Analyze(root);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"in-table.bin"}));
  EXPECT_EQ(a["partial"], true);
  EXPECT_EQ(a["skipped"], 1);
}

}  // namespace
}  // namespace vk::ntfs
