// A snapshot's file read back as written, and every damaged or foreign file
// refused with its reason; a large tree folded near its size target, a small
// one kept whole.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "snapshots/build.h"
#include "snapshots/snapshots.h"

namespace vk::snapshots {
namespace {

using test::Build;
using test::Lines;
using test::Row;

// The checksum made right again after a change to the body, so that what is
// checked next is the body's form.
std::string Reseal(std::string bytes) {
  const std::uint64_t sum = XXH3_64bits(bytes.data() + 16, bytes.size() - 16);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  return bytes;
}

void ExpectSame(const Snapshot& got, const Snapshot& want) {
  EXPECT_EQ(got.path, want.path);
  EXPECT_EQ(got.taken, want.taken);
  EXPECT_EQ(got.automatic, want.automatic);
  EXPECT_EQ(got.skipped, want.skipped);
  EXPECT_EQ(Lines(got), Lines(want));
}

TEST(SnapshotFile, ReadsBackAsWritten) {
  Snapshot deep = Build({{"a/b/c", 10, 4096, 2}, {"a", 7, 8192, 1, true}, {"z", 1ull << 60, 1ull << 59, 1'000'000}},
                        1'767'225'600, true);
  deep.taken.nanos = 123'456'789;
  deep.skipped = 3;
  // A file counted first at a later name and taken back leaves its folder
  // holding less than its sub-folders.
  Snapshot taken_back = Build({{"x", 0}, {"x/y", 500, 512, 1}});
  taken_back.folders[1].size = 300;
  const struct {
    const char* name;
    Snapshot s;
  } cases[] = {
      {"the folder alone", Build({})},
      {"a deep tree with a folded folder", deep},
      {"names of any bytes", Build({{"Ünïcode ordner", 1}, {"with space/and.dot", 2}, {"\xff\xfe not UTF-8", 3}})},
      {"a folder below its sub-folders", taken_back},
      {"before 1970", Build({{"old", 5}}, -86'400)},
  };
  for (const auto& c : cases) {
    auto back = Decode(Encode(c.s));
    ASSERT_TRUE(back) << c.name << ": " << back.error().message;
    ExpectSame(*back, c.s);
    auto heading = DecodeHeading(Encode(c.s).substr(0, 40 + c.s.path.size()));
    ASSERT_TRUE(heading) << c.name << ": " << heading.error().message;
    EXPECT_EQ(heading->path, c.s.path) << c.name;
    EXPECT_EQ(heading->taken, c.s.taken) << c.name;
    EXPECT_EQ(heading->automatic, c.s.automatic) << c.name;
  }
}

TEST(SnapshotFile, DamagedAndForeignFilesSayWhy) {
  const std::string good = Encode(Build({{"a/b", 10, 4096, 2}, {"c", 5, 4096, 1}}));
  Snapshot named_dotdot = Build({{"a", 1}});
  named_dotdot.folders[1].name = "..";
  Snapshot named_path = Build({{"a", 1}});
  named_path.folders[1].name = "a" + std::string(1, path::kSeparator) + "b";
  Snapshot relative = Build({{"a", 1}});
  relative.path = "data";
  Snapshot forward = Build({{"a", 1}, {"b", 1}});
  forward.folders[1].parent = 2;
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  std::string bad_sum = good;
  bad_sum[9] ^= 0x01;
  std::string later = good;
  later[6] = '\x02';
  const std::string bad_checksum = "it is damaged (its checksum does not match)";
  const std::string bad_record = "it is damaged (a folder's record is not whole)";
  const std::string bad_heading = "it is damaged (its heading is not whole)";
  const struct {
    const char* name;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"empty", "", "it is not a snapshot file"},
      {"another program's file", "{\"lastTidy\": \"0001-01-01T00:00:00Z\"}", "it is not a snapshot file"},
      {"cut inside the signature", good.substr(0, 10), "it is not a snapshot file"},
      {"cut after the checksum", good.substr(0, 16), bad_checksum},
      {"cut halfway", good.substr(0, good.size() / 2), bad_checksum},
      {"cut by one byte", good.substr(0, good.size() - 1), bad_checksum},
      {"a byte changed", flipped, bad_checksum},
      {"its checksum changed", bad_sum, bad_checksum},
      {"a later version", later, "it was written by a later version"},
      {"sealed, with bytes after the last folder", Reseal(good + "x"), bad_record},
      {"sealed, cut by one byte", Reseal(good.substr(0, good.size() - 1)), bad_record},
      {"sealed, a folder named ..", Encode(named_dotdot), bad_record},
      {"sealed, a folder's name holding a separator", Encode(named_path), bad_record},
      {"sealed, a parent after its folder", Encode(forward), bad_record},
      {"sealed, a relative folder", Encode(relative), bad_heading},
      {"sealed, nothing after the checksum", Reseal(good.substr(0, 16)), bad_heading},
  };
  for (const auto& c : cases) {
    auto got = Decode(c.bytes);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message, c.why) << c.name;
  }
}

TEST(SnapshotFold, SmallTreesAreKeptWholeAtEveryDepth) {
  // A few thousand folders, some forty deep, of any size.
  std::vector<Row> rows;
  for (int top = 0; top < 75; ++top) {
    std::string rel = "top" + std::to_string(top);
    for (int depth = 0; depth < 40; ++depth, rel += "/sub") rows.push_back({rel, 1, 1, 1});
  }
  Snapshot s = Build(rows);
  ASSERT_EQ(s.folders.size(), 3001u);
  const auto before = Lines(s);
  Fold(s);
  EXPECT_EQ(Lines(s), before);

  // So many folders that the file passes its size target, but no more than
  // are always kept whole.
  std::vector<Row> wide;
  const std::string long_name(120, 'n');
  for (std::size_t i = 1; i < kKeptWhole; ++i) wide.push_back({long_name + std::to_string(i), 1});
  Snapshot big = Build(wide);
  ASSERT_EQ(big.folders.size(), kKeptWhole);
  ASSERT_GT(Encode(big).size(), kFoldedSize);
  Fold(big);
  EXPECT_EQ(big.folders.size(), kKeptWhole);
  EXPECT_FALSE(big.folders.front().folded);
}

TEST(SnapshotFold, TheSmallestGoIntoTheirParentsFirst) {
  Snapshot s = Build({{"a", 100}, {"a/x", 1}, {"a/y", 2}, {"b", 50}, {"b/z", 3}});
  // Down to four folders: the two smallest go, into a, which keeps their bytes.
  Fold(s, 0, 4);
  EXPECT_EQ(Lines(s), (std::vector<std::string>{" 156 0 0", "a 103 0 0 +", "b 53 0 0", "b/z 3 0 0"}));

  // Of folders of one size, the one below goes first, so a folder never goes
  // before what it holds.
  Snapshot chain = Build({{"p", 0}, {"p/q", 0}, {"p/q/r", 9}, {"s", 50}});
  Fold(chain, 0, 3);
  EXPECT_EQ(Lines(chain), (std::vector<std::string>{" 59 0 0", "p 9 0 0 +", "s 50 0 0"}));

  // The size target reached stops the folding before the count does.
  Snapshot t = Build({{"a", 100}, {"a/x", 1}, {"a/y", 2}, {"b", 50}, {"b/z", 3}});
  std::size_t all = 0;
  for (const Folder& f : t.folders) all += f.name.size() + 12;
  Fold(t, all - 13, 0);
  EXPECT_EQ(Lines(t), (std::vector<std::string>{" 156 0 0", "a 103 0 0 +", "a/y 2 0 0", "b 53 0 0", "b/z 3 0 0"}));
}

TEST(SnapshotFold, AMillionFileDriveStaysNearItsTarget) {
  // 200,000 folders of 5 files each, the sizes spread widely.
  Snapshot s;
  s.path = test::PaperFolder();
  s.folders.push_back({});
  std::uint64_t seed = 88172645463325252ull;
  for (std::uint32_t i = 1; i < 200'000; ++i) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    // Every tenth folder hangs below the folder ten before it, the others at the top.
    const std::uint32_t parent = i % 10 == 0 ? i - 9 : 0;
    s.folders.push_back({"folder" + std::to_string(i), parent, seed % 100'000'000, seed % 100'000'000, 5, false});
  }
  for (std::size_t i = s.folders.size(); i-- > 1;) {
    Folder& p = s.folders[s.folders[i].parent];
    p.size += s.folders[i].size;
    p.allocated += s.folders[i].allocated;
    p.files += s.folders[i].files;
  }
  const std::uint64_t total = s.folders.front().size;
  const std::int64_t files = s.folders.front().files;
  std::vector<std::uint64_t> largest;
  for (std::size_t i = 1; i < s.folders.size(); ++i) largest.push_back(s.folders[i].size);
  std::sort(largest.rbegin(), largest.rend());
  Fold(s);
  const std::size_t bytes = Encode(s).size();
  EXPECT_LT(bytes, kFoldedSize + kFoldedSize / 10);
  EXPECT_GT(bytes, kFoldedSize - kFoldedSize / 10);
  EXPECT_EQ(s.folders.front().size, total);
  EXPECT_EQ(s.folders.front().files, files);
  // What is left is the largest folders, each with what was folded into it.
  std::vector<std::uint64_t> kept;
  for (std::size_t i = 1; i < s.folders.size(); ++i) kept.push_back(s.folders[i].size);
  std::sort(kept.rbegin(), kept.rend());
  largest.resize(kept.size());
  EXPECT_EQ(kept, largest);
  auto back = Decode(Encode(s));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(Lines(*back), Lines(s));
}

TEST(SnapshotId, OnlyPlainNamesOfTheSnapshotsFolderAreIds) {
  for (const char* id : {"1767225600-0a1b2c3d", "1767225600-0a1b2c3d-2", "7", "0-0"}) EXPECT_TRUE(ValidId(id)) << id;
  const std::string longest(64, '1');
  EXPECT_TRUE(ValidId(longest));
  const char* refused[] = {"",
                           ".",
                           "..",
                           "a/b",
                           "a\\b",
                           "../1767225600-0a1b2c3d",
                           "/etc/passwd",
                           "C:\\Windows\\win.ini",
                           "\\\\server\\share\\x",
                           "C:",
                           "1767225600-0a1b2c3d.snap",
                           "-1",
                           "1767225600-0A1B2C3D",
                           "id with space",
                           "con",
                           "1\n2"};
  for (const char* id : refused) EXPECT_FALSE(ValidId(id)) << id;
  EXPECT_FALSE(ValidId(std::string(65, '1')));
  EXPECT_FALSE(
      ValidId(std::string("12\0"
                          "34",
                          5)));
}

}  // namespace
}  // namespace vk::snapshots
