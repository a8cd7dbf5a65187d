// The table reader over volumes built record by record: what a user file is,
// what is left out, and what damage does to the answer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "base/paths.h"
#include "ntfs/ntfs.h"
#include "ntfs/ntfs_internal.h"
#include "storage/storage.h"
#include "support/ntfs_image.h"

namespace vk {
namespace {

using test::BuildImage;
using test::ImageName;
using test::ImageOptions;
using test::ImageRecord;
using test::MemoryVolume;

#ifdef _WIN32
const std::string kRoot = "X:\\";
#else
const std::string kRoot = "/";
#endif

std::string At(std::string_view rel) { return path::Join({kRoot, path::FromSlash(rel)}); }

ImageRecord Dir(std::uint32_t n, std::uint32_t parent, std::string name) {
  ImageRecord r;
  r.number = n;
  r.dir = true;
  r.names.push_back({parent, std::move(name), 1});
  return r;
}

ImageRecord File(std::uint32_t n, std::uint32_t parent, std::string name, std::uint64_t size) {
  ImageRecord r;
  r.number = n;
  r.size = size;
  r.names.push_back({parent, std::move(name), 0});
  return r;
}

struct Read {
  std::shared_ptr<const ntfs::Table> table;
  std::unique_ptr<Files> files;
};

Read ReadImage(std::vector<std::byte> image) {
  MemoryVolume v(std::move(image));
  auto t = ntfs::ReadTable(v);
  EXPECT_TRUE(t) << (t ? "" : t.error().message);
  if (!t) return {};
  return {*t, ntfs::TableFiles(*t, kRoot)};
}

std::map<std::string, std::uint64_t> Sizes(Files& files, const std::string& dir) {
  std::map<std::string, std::uint64_t> m;
  auto list = files.List(dir);
  EXPECT_TRUE(list) << dir;
  if (list)
    for (const auto& e : *list) m[e.name + (e.link ? "@" : e.dir ? "/" : "")] = e.size;
  return m;
}

// One of everything a volume holds, and what the walker would make of it.
std::vector<ImageRecord> Volume() {
  std::vector<ImageRecord> v;
  v.push_back(Dir(16, 5, "docs"));
  v.push_back(File(17, 16, "a.txt", 1000));
  auto small = File(18, 16, "b.bin", 100);
  small.resident = true;
  v.push_back(small);
  v.push_back(File(19, 5, "big.iso", 5'000'000));
  // One file, two names in two folders: counted once per name.
  auto linked = File(21, 16, "link-one", 7000);
  linked.names.push_back({5, "link-two", 1});
  v.push_back(linked);
  // A Win32 name and its 8.3 twin: only the first is a name a walker lists.
  auto dos = File(22, 5, "Long Name.txt", 300);
  dos.names[0].space = 1;
  dos.names.push_back({5, "LONGNA~1.TXT", 2});
  v.push_back(dos);
  auto ads = File(23, 5, "streams.txt", 10);
  ads.stream = 1'000'000;  // not the file's size
  v.push_back(ads);
  auto junction = Dir(25, 5, "junction");
  junction.reparse_tag = 0xA000'0003;
  v.push_back(junction);
  auto symlink = File(26, 5, "symlink", 0);
  symlink.reparse_tag = 0xA000'000C;
  v.push_back(symlink);
  auto dedup = File(27, 5, "dedup.dat", 4096);  // a reparse point that is no link
  dedup.reparse_tag = 0x8000'0013;
  v.push_back(dedup);
  auto deleted = File(28, 16, "deleted.txt", 999);
  deleted.in_use = false;
  v.push_back(deleted);
  v.push_back(File(24, 11, "$Quota", 50));  // below $Extend
  v.push_back(File(30, 5, "日本語 é 😀.txt", 42));
  // A file whose names and size spilled into an extension record.
  auto base = File(31, 5, "spilled", 0);
  base.size.reset();
  v.push_back(base);
  ImageRecord ext;
  ext.number = 32;
  ext.base = test::Ref(31, 1);
  ext.names.push_back({16, "spilled-too", 0});
  ext.size = 123'456;
  v.push_back(ext);
  return v;
}

TEST(NtfsTable, SeesTheFilesAWalkerWould) {
  Read r = ReadImage(BuildImage(Volume()));
  ASSERT_TRUE(r.files);
  EXPECT_EQ(ntfs::Skipped(*r.table), 0);
  const std::map<std::string, std::uint64_t> root = {
      {"Long Name.txt", 300}, {"big.iso", 5'000'000}, {"dedup.dat", 4096}, {"docs/", 0},    {"junction@", 0},
      {"link-two", 7000},     {"spilled", 123'456},   {"streams.txt", 10}, {"symlink@", 0}, {"日本語 é 😀.txt", 42},
  };
  EXPECT_EQ(Sizes(*r.files, kRoot), root);
  const std::map<std::string, std::uint64_t> docs = {
      {"a.txt", 1000}, {"b.bin", 100}, {"link-one", 7000}, {"spilled-too", 123'456}};
  EXPECT_EQ(Sizes(*r.files, At("docs")), docs);

  // The walker's own rules run unchanged over the table.
  auto a = storage::Analyze(*r.files, kRoot);
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->total, 300u + 5'000'000 + 4096 + 1000 + 100 + 7000 * 2 + 123'456 * 2 + 10 + 42);
  EXPECT_FALSE(a->partial);
  auto largest = storage::LargestFiles(*r.files, kRoot, 3);
  ASSERT_TRUE(largest);
  ASSERT_EQ(largest->files.size(), 3u);
  EXPECT_EQ(largest->files[0].path, At("big.iso"));
  EXPECT_EQ(largest->files[1].size, 123'456u);
}

TEST(NtfsTable, LooksPathsUpAsWindowsWouldAndChangesNothing) {
  Read r = ReadImage(BuildImage(Volume()));
  ASSERT_TRUE(r.files);
  EXPECT_TRUE(r.files->Lstat(At("DOCS/A.TXT")));  // Windows names ignore case
  auto file = r.files->Lstat(At("docs/a.txt"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->regular);
  EXPECT_EQ(file->size, 1000u);
  EXPECT_EQ(file->mtime, FromFiletime(133'000'000'000'000'000));
  for (const char* bad : {"docs/missing", "docs/a.txt/below", "junction/inside", "LONGNA~1.TXT"})
    EXPECT_FALSE(r.files->Lstat(At(bad))) << bad;
  EXPECT_FALSE(r.files->List(At("junction")));
  EXPECT_FALSE(r.files->Remove(At("docs/a.txt")));
  EXPECT_FALSE(r.files->WriteFile(At("new.txt"), "x"));
  EXPECT_FALSE(r.files->RemoveAll(At("docs")));
  EXPECT_TRUE(r.files->Lstat(At("docs/a.txt")));
}

// Damage to one record: that record is left out and counted, the rest stands.
TEST(NtfsTable, ADamagedRecordIsLeftOutAndCounted) {
  struct Case {
    const char* what;
    std::size_t at;  // byte within record 17 (docs/a.txt)
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"check bytes of a block torn", 510, {0x99, 0x99}},
      {"marked bad by chkdsk", 0, {'B', 'A', 'A', 'D'}},
      {"the number of another record", 0x2C, {18, 0, 0, 0}},
      {"an attribute running past the record", 0x3C, {0xF0, 0x0F, 0, 0}},
      {"update sequence array out of place", 4, {0xFF, 0x01}},
  };
  for (const auto& c : cases) {
    auto image = BuildImage(Volume());
    std::memcpy(image.data() + test::RecordOffset(17) + c.at, c.bytes.data(), c.bytes.size());
    Read r = ReadImage(image);
    ASSERT_TRUE(r.files) << c.what;
    EXPECT_EQ(ntfs::Skipped(*r.table), 1) << c.what;
    EXPECT_FALSE(r.files->Lstat(At("docs/a.txt"))) << c.what;
    EXPECT_TRUE(r.files->Lstat(At("docs/b.bin"))) << c.what;
  }
}

TEST(NtfsTable, AVolumeItCannotReadIsAnError) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::byte>&)> damage;
    const char* error;
  };
  const Case cases[] = {
      {"no boot sector", [](auto& b) { std::memset(b.data(), 0, 512); }, "not an NTFS volume"},
      {"cut before its table", [](auto& b) { b.resize(8 * test::kImageCluster); },
       "the volume is shorter than it says"},
      {"cut inside its table", [](auto& b) { b.resize(10 * test::kImageCluster); },
       "the volume is shorter than it says"},
      {"a table placed past the end",
       [](auto& b) {
         std::uint64_t sectors = 12 * (test::kImageCluster / 512);  // the table's run ends at cluster 24
         std::memcpy(b.data() + 0x28, &sectors, 8);
       },
       "the file table lies past the end of the volume"},
      {"the table's own record torn", [](auto& b) { b[test::RecordOffset(0) + 510] = std::byte{0x55}; },
       "the file table's own record is damaged"},
      {"clusters of 2 sectors of 3 bytes",
       [](auto& b) {
         b[0x0B] = std::byte{3};
         b[0x0C] = std::byte{0};
       },
       "the NTFS boot sector gives an impossible geometry"},
  };
  for (const auto& c : cases) {
    auto image = BuildImage(Volume());
    c.damage(image);
    MemoryVolume v(std::move(image));
    auto t = ntfs::ReadTable(v);
    ASSERT_FALSE(t) << c.what;
    EXPECT_EQ(t.error().message, c.error) << c.what;
  }
}

// What the table's own record claims is checked against what the volume holds.
TEST(NtfsTable, ATableClaimingTooLittleOrTooMuchIsAnError) {
  struct Case {
    std::uint64_t claimed;
    const char* error;
  };
  const Case cases[] = {
      {3 * test::kImageRecord, "the file table's own record is damaged"},  // not even the root
      {std::uint64_t{1} << 40, "the file table is shorter than it says"},  // far past its runs
  };
  for (const auto& c : cases) {
    ImageOptions o;
    o.claimed_bytes = c.claimed;
    MemoryVolume v(BuildImage(Volume(), o));
    auto t = ntfs::ReadTable(v);
    ASSERT_FALSE(t) << c.claimed;
    EXPECT_EQ(t.error().message, c.error) << c.claimed;
  }
}

TEST(NtfsTable, AFolderMadeItsOwnAncestorIsCutOnceAndTheWalkEnds) {
  std::vector<ImageRecord> v;
  auto a = Dir(16, 5, "a");
  a.names.push_back({17, "back-to-a", 1});  // a inside its own child
  v.push_back(a);
  v.push_back(Dir(17, 16, "b"));
  v.push_back(File(18, 17, "f", 10));
  // Two folders inside each other and nowhere else: never reached.
  auto c = Dir(19, 20, "c");
  v.push_back(c);
  v.push_back(Dir(20, 19, "d"));
  v.push_back(File(21, 20, "lost", 10));
  Read r = ReadImage(BuildImage(v));
  ASSERT_TRUE(r.files);
  EXPECT_EQ(ntfs::Skipped(*r.table), 1);
  auto m = storage::Analyze(*r.files, kRoot);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->total, 10u);
  EXPECT_EQ(Sizes(*r.files, At("a/b")), (std::map<std::string, std::uint64_t>{{"f", 10}}));
}

TEST(NtfsTable, NamesOfAFolderSinceDeletedAndReusedAreLeftOut) {
  std::vector<ImageRecord> v;
  auto folder = Dir(16, 5, "folder");
  folder.sequence = 3;
  v.push_back(folder);
  v.push_back(File(17, 16, "current", 10));
  auto stale = File(18, 16, "stale", 10);
  stale.names[0].parent_sequence = 2;  // its parent was record 16 two lives ago
  v.push_back(stale);
  // An extension record whose base has moved on.
  ImageRecord ext;
  ext.number = 19;
  ext.base = test::Ref(17, 9);
  ext.names.push_back({16, "ghost", 1});
  v.push_back(ext);
  Read r = ReadImage(BuildImage(v));
  ASSERT_TRUE(r.files);
  EXPECT_EQ(Sizes(*r.files, At("folder")), (std::map<std::string, std::uint64_t>{{"current", 10}}));
  EXPECT_EQ(ntfs::Skipped(*r.table), 1);  // the extension; a stale name is no damage
}

TEST(NtfsTable, ATableInTwoPiecesIsReadWhole) {
  ImageOptions o;
  o.split_table = true;
  std::vector<ImageRecord> v{File(40, 5, "far", 77), File(17, 5, "near", 11)};
  MemoryVolume vol(BuildImage(v, o));
  auto t = ntfs::ReadTable(vol);
  ASSERT_TRUE(t) << t.error().message;
  auto files = ntfs::TableFiles(*t, kRoot);
  EXPECT_EQ(Sizes(*files, kRoot), (std::map<std::string, std::uint64_t>{{"far", 77}, {"near", 11}}));
  EXPECT_EQ(ntfs::RecordCount(**t), o.records);
}

TEST(NtfsFormat, RunListsDecodeOrFailCleanly) {
  auto bytes = [](std::initializer_list<int> v) {
    std::vector<std::byte> b;
    for (int x : v) b.push_back(static_cast<std::byte>(x));
    return b;
  };
  // 0x21: one byte of length, two of offset; negative offsets go back.
  auto runs = ntfs::DecodeRuns(bytes({0x21, 0x10, 0x00, 0x01, 0x11, 0x05, 0xF0, 0x01, 0x08, 0x00}));
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 3u);
  EXPECT_EQ((*runs)[0].cluster, 256u);
  EXPECT_EQ((*runs)[0].length, 16u);
  EXPECT_EQ((*runs)[1].cluster, 240u);  // 256 - 16
  EXPECT_TRUE((*runs)[2].sparse);
  for (auto bad : {bytes({0x21, 0x10}), bytes({0x21, 0x10, 0x00, 0x01}), bytes({0x11, 0x05, 0x80, 0x00}),
                   bytes({0x90, 0x00}), bytes({0x01, 0x00, 0x00})})
    EXPECT_FALSE(ntfs::DecodeRuns(bad));
}

}  // namespace
}  // namespace vk
