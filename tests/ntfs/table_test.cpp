// The table reader over volumes built record by record: what a user file is,
// what is left out, and what damage does to the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <stdexcept>

#include "base/paths.h"
#include "ntfs/ntfs.h"
#include "ntfs/ntfs_internal.h"
#include "platform/native.h"
#include "storage/storage.h"
#include "support/ntfs_image.h"
#include "support/tempdir.h"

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

// An entry met in a walk, as a path below the root with forward slashes.
std::string Rel(const std::string& dir, const std::string& name, const std::string& root = kRoot) {
  std::string full = dir;
  JoinName(full, name);
  std::string rel = full.substr(path::Clean(root).size());
  while (!rel.empty() && path::IsSeparator(rel.front())) rel.erase(0, 1);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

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

// What the walker would list of Volume(): its root and its folder docs.
const std::map<std::string, std::uint64_t> kVolumeRoot = {
    {"Long Name.txt", 300}, {"big.iso", 5'000'000}, {"dedup.dat", 4096}, {"docs/", 0},    {"junction@", 0},
    {"link-two", 7000},     {"spilled", 123'456},   {"streams.txt", 10}, {"symlink@", 0}, {"日本語 é 😀.txt", 42},
};
const std::map<std::string, std::uint64_t> kVolumeDocs = {
    {"a.txt", 1000}, {"b.bin", 100}, {"link-one", 7000}, {"spilled-too", 123'456}};

TEST(NtfsTable, SeesTheFilesAWalkerWould) {
  Read r = ReadImage(BuildImage(Volume()));
  ASSERT_TRUE(r.files);
  EXPECT_EQ(ntfs::Skipped(*r.table), 0);
  EXPECT_EQ(Sizes(*r.files, kRoot), kVolumeRoot);
  EXPECT_EQ(Sizes(*r.files, At("docs")), kVolumeDocs);

  // The walker's own rules run unchanged over the table.
  auto a = storage::Analyze(*r.files, kRoot);
  ASSERT_TRUE(a) << a.error().message;
  // A file of two names counts once.
  EXPECT_EQ(a->total, 300u + 5'000'000 + 4096 + 1000 + 100 + 7000 + 123'456 + 10 + 42);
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
       "the NTFS boot sector gives an impossible geometry: sectors of 3 bytes"},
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

// A sync client's placeholder folder (OneDrive's) holds its own files, as the
// walker sees it; a folder with any other reparse point stays a link.
TEST(NtfsTable, ASyncClientsPlaceholderFolderIsAFolder) {
  std::vector<ImageRecord> v;
  auto synced = Dir(16, 5, "OneDrive");
  synced.reparse_tag = 0x9000'301A;
  v.push_back(synced);
  v.push_back(File(17, 16, "doc.txt", 10));
  auto other = Dir(18, 5, "other");
  other.reparse_tag = 0x8000'0013;
  v.push_back(other);
  v.push_back(File(19, 18, "inside.txt", 20));
  Read r = ReadImage(BuildImage(v));
  ASSERT_TRUE(r.files);
  EXPECT_EQ(Sizes(*r.files, kRoot), (std::map<std::string, std::uint64_t>{{"OneDrive/", 0}, {"other@", 0}}));
  auto m = storage::Analyze(*r.files, kRoot);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->total, 10u);
}

TEST(NtfsTable, AFileWithTheHiddenAttributeIsHidden) {
  auto hidden = File(16, 5, "hidden.sys", 10);
  hidden.attributes |= 0x2;
  Read r = ReadImage(BuildImage({hidden, File(17, 5, "shown.txt", 10)}));
  ASSERT_TRUE(r.files);
  EXPECT_TRUE(r.files->Lstat(path::Join({kRoot, "hidden.sys"})).value_or(FileInfo{}).hidden);
  EXPECT_FALSE(r.files->Lstat(path::Join({kRoot, "shown.txt"})).value_or(FileInfo{}).hidden);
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

std::uint64_t Whole(std::uint64_t bytes, std::uint64_t unit) { return (bytes + unit - 1) / unit * unit; }

TEST(NtfsTable, ReadsEveryGeometryWindowsFormats) {
  struct Case {
    std::uint32_t sector, cluster, record;
  };
  std::vector<Case> cases;
  for (std::uint32_t cluster = 512; cluster <= (2u << 20); cluster *= 2) {
    cases.push_back({512, cluster, 1024});
    cases.push_back({512, cluster, 4096});
    if (cluster >= 4096) cases.push_back({4096, cluster, 4096});
  }
  cases.push_back({4096, 4096, 1024});  // records smaller than a sector
  cases.push_back({4096, 65536, 1024});
  for (const auto& c : cases) {
    std::string what = std::to_string(c.sector) + "-byte sectors, " + std::to_string(c.cluster) + "-byte clusters, " +
                       std::to_string(c.record) + "-byte records";
    ImageOptions o;
    o.sector = c.sector;
    o.cluster = c.cluster;
    o.record = c.record;
    o.mft_cluster = 2;
    o.total_clusters = std::max<std::uint32_t>(8, (8u << 20) / c.cluster);
    MemoryVolume v(BuildImage(Volume(), o), c.sector);
    auto t = ntfs::ReadTable(v);
    ASSERT_TRUE(t) << what << ": " << t.error().message;
    EXPECT_EQ(ntfs::RecordCount(**t), o.records) << what;
    EXPECT_EQ(ntfs::Skipped(**t), 0) << what;
    auto files = ntfs::TableFiles(*t, kRoot);
    EXPECT_EQ(Sizes(*files, kRoot), kVolumeRoot) << what;
    EXPECT_EQ(Sizes(*files, At("docs")), kVolumeDocs) << what;
    auto a = files->Lstat(At("docs/a.txt"));
    ASSERT_TRUE(a) << what;
    EXPECT_EQ(a->allocated, Whole(1000, c.cluster)) << what;
  }
}

// Clusters smaller than records: the table's first run may end inside a
// record, whose rest lies at the start of the next run. Every record keeps
// its own number, the one across the gap as much as those after it.
TEST(NtfsTable, ARecordSplitAcrossTwoExtentsKeepsItsNumber) {
  struct Case {
    std::uint32_t cluster, record;
  };
  const Case cases[] = {{512, 1024}, {512, 4096}, {1024, 4096}, {2048, 4096}};
  for (const auto& c : cases) {
    std::string what = std::to_string(c.cluster) + "-byte clusters, " + std::to_string(c.record) + "-byte records";
    ImageOptions o;
    o.cluster = c.cluster;
    o.record = c.record;
    o.split_table = true;
    o.mft_cluster = 4;
    std::uint32_t table_clusters = o.records * c.record / c.cluster;
    o.first_run = (31 * c.record + c.record / 2) / c.cluster;  // ends inside record 31
    o.second_run_at = o.mft_cluster + table_clusters + 10;
    o.total_clusters = (8u << 20) / c.cluster;
    std::vector<ImageRecord> v{File(30, 5, "before", 30), File(31, 5, "across", 31), File(32, 5, "after", 32),
                               File(63, 5, "last", 63)};
    MemoryVolume vol(BuildImage(v, o));
    auto t = ntfs::ReadTable(vol);
    ASSERT_TRUE(t) << what << ": " << t.error().message;
    EXPECT_EQ(ntfs::Skipped(**t), 0) << what;
    auto files = ntfs::TableFiles(*t, kRoot);
    EXPECT_EQ(Sizes(*files, kRoot),
              (std::map<std::string, std::uint64_t>{{"after", 32}, {"across", 31}, {"before", 30}, {"last", 63}}))
        << what;
    auto across = files->Lstat(At("across"));
    ASSERT_TRUE(across) << what;
    EXPECT_EQ(across->id.file, 31u) << what;
  }
}

TEST(NtfsTable, ABootSectorGivingAnImpossibleGeometryIsRefused) {
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  const std::string geometry = "the NTFS boot sector gives an impossible geometry: ";
  const Case cases[] = {
      {"no sectors per cluster", 0x0D, {0}, "a sectors-per-cluster byte of 0x00"},
      {"3 sectors per cluster", 0x0D, {3}, "a sectors-per-cluster byte of 0x03"},
      {"2^127 sectors per cluster", 0x0D, {0x81}, "a sectors-per-cluster byte of 0x81"},
      {"2^64 sectors per cluster", 0x0D, {0xC0}, "a sectors-per-cluster byte of 0xC0"},
      {"2^32 sectors per cluster", 0x0D, {0xE0}, "a sectors-per-cluster byte of 0xE0"},
      {"4 MiB clusters", 0x0D, {0xF3}, "clusters of 4194304 bytes"},
      {"sectors of 8 KiB", 0x0B, {0x00, 0x20}, "sectors of 8192 bytes"},
      {"sectors of 3 bytes", 0x0B, {0x03, 0x00}, "sectors of 3 bytes"},
      {"no clusters per record", 0x40, {0}, "a clusters-per-record byte of 0x00 with clusters of 4096 bytes"},
      {"records of 3 clusters", 0x40, {3}, "a clusters-per-record byte of 0x03 with clusters of 4096 bytes"},
      {"records of 256 bytes", 0x40, {0xF8}, "a clusters-per-record byte of 0xF8 with clusters of 4096 bytes"},
      {"records of 2^17 bytes", 0x40, {0xEF}, "a clusters-per-record byte of 0xEF with clusters of 4096 bytes"},
      {"records of 2^64 bytes", 0x40, {0xC0}, "a clusters-per-record byte of 0xC0 with clusters of 4096 bytes"},
      {"records of 2^128 bytes", 0x40, {0x80}, "a clusters-per-record byte of 0x80 with clusters of 4096 bytes"},
      {"records of 127 clusters", 0x40, {0x7F}, "a clusters-per-record byte of 0x7F with clusters of 4096 bytes"},
  };
  for (const auto& c : cases) {
    auto image = BuildImage(Volume());
    std::memcpy(image.data() + c.at, c.bytes.data(), c.bytes.size());
    MemoryVolume v(std::move(image));
    auto t = ntfs::ReadTable(v);
    ASSERT_FALSE(t) << c.what;
    EXPECT_EQ(t.error().message, geometry + c.error) << c.what;
  }
  // More clusters than NTFS numbers, whatever the volume holds.
  auto image = BuildImage(Volume());
  std::uint64_t sectors = (std::uint64_t{1} << 32) * (test::kImageCluster / 512);
  std::memcpy(image.data() + 0x28, &sectors, 8);
  MemoryVolume v(std::move(image));
  auto t = ntfs::ReadTable(v);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "the NTFS boot sector gives more clusters than NTFS allows");
}

// Record 0's runs each lie on the volume, yet repeated they claim more than
// it holds; or one lies past its end.
TEST(NtfsTable, TableRunsClaimingMoreThanTheVolumeAreRefused) {
  ImageOptions base;
  base.total_clusters = 256;
  std::uint64_t table_clusters = base.records * test::kImageRecord / test::kImageCluster;
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    std::uint64_t claimed;
    const char* error;
  };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> repeated(40, {base.mft_cluster, table_clusters});
  const Case cases[] = {
      {"one run 40 times", repeated, 40 * table_clusters * test::kImageCluster,
       "the file table's runs add up to more than the volume holds"},
      {"one run 40 times, the table as it is", repeated, base.records * test::kImageRecord,
       "the file table's runs add up to more than the volume holds"},
      {"a run past the end",
       {{base.mft_cluster, table_clusters}, {250, 10}},
       base.records * test::kImageRecord,
       "the file table lies past the end of the volume"},
  };
  for (const auto& c : cases) {
    ImageOptions o = base;
    o.claimed_runs = c.runs;
    o.claimed_bytes = c.claimed;
    MemoryVolume v(BuildImage(Volume(), o));
    auto t = ntfs::ReadTable(v);
    ASSERT_FALSE(t) << c.what;
    EXPECT_EQ(t.error().message, c.error) << c.what;
  }
}

// An image in memory that several threads may read at once.
class SharedVolume final : public RawVolume {
 public:
  explicit SharedVolume(std::vector<std::byte> image) : image_(std::move(image)) {}
  std::uint32_t SectorSize() const override { return 512; }
  std::uint64_t Size() const override { return image_.size() / 512 * 512; }
  Status Read(std::uint64_t offset, std::span<std::byte> out) override {
    if (offset % 512 != 0 || out.size() % 512 != 0) return Fail("a read must be whole sectors");
    if (offset > Size() || out.size() > Size() - offset) return Fail("a read past the end of the volume");
    std::memcpy(out.data(), image_.data() + offset, out.size());
    return {};
  }
  Result<std::uint64_t> JournalPosition() override { return Fail("an image keeps no change journal"); }

 private:
  std::vector<std::byte> image_;
};

// A volume that fails or throws on its nth read. Reads 1 and 2 are the boot
// sector and record 0; then the table in chunks, several at once.
class BrokenVolume final : public RawVolume {
 public:
  enum class How { Fails, Throws, OutOfMemory };
  BrokenVolume(std::vector<std::byte> image, int broken_read, How how)
      : image_(std::move(image)), broken_read_(broken_read), how_(how) {}
  std::uint32_t SectorSize() const override { return image_.SectorSize(); }
  std::uint64_t Size() const override { return image_.Size(); }
  Status Read(std::uint64_t offset, std::span<std::byte> out) override {
    if (++reads_ == broken_read_) {
      if (how_ == How::Throws) throw std::runtime_error("the disk fell off");
      if (how_ == How::OutOfMemory) throw std::bad_alloc();
      return Fail("read: the device is not ready", 21);
    }
    return image_.Read(offset, out);
  }
  Result<std::uint64_t> JournalPosition() override { return Fail("an image keeps no change journal"); }

 private:
  SharedVolume image_;
  std::atomic<int> reads_ = 0;
  int broken_read_;
  How how_;
};

// A table of three chunks, so that reads fail before, during and after the decoding has begun.
ImageOptions ThreeChunks() {
  ImageOptions o;
  o.records = 3000;
  return o;
}

TEST(NtfsTable, AReadThatFailsOrThrowsEndsInAnError) {
  using How = BrokenVolume::How;
  struct Mode {
    How how;
    const char* error;
  };
  const Mode modes[] = {{How::Fails, "read: the device is not ready"},
                        {How::Throws, "reading the file table failed: the disk fell off"},
                        {How::OutOfMemory, "not enough memory to read the file table"}};
  auto image = BuildImage(Volume(), ThreeChunks());
  for (const auto& m : modes) {
    for (int n = 1; n <= 5; ++n) {
      BrokenVolume v(image, n, m.how);
      auto t = ntfs::ReadTable(v);
      ASSERT_FALSE(t) << m.error << ", read " << n;
      EXPECT_EQ(t.error().message, m.error) << "read " << n;
    }
  }
  BrokenVolume whole(image, 6, How::Throws);  // one read more than the table needs
  EXPECT_TRUE(ntfs::ReadTable(whole));
}

// The decoding side failing, as when the table outgrows the memory left:
// the reading thread stops and the failure is the answer.
TEST(NtfsTable, AnExceptionWhileDecodingEndsInAnError) {
  auto image = BuildImage(Volume(), ThreeChunks());
  for (int failing = 1; failing <= 3; ++failing) {
    SharedVolume v(image);
    int chunk = 0;
    auto t = ntfs::ReadTable(v, {.before_chunk = [&] {
                               if (++chunk == failing) throw std::bad_alloc();
                             }});
    ASSERT_FALSE(t) << "chunk " << failing;
    EXPECT_EQ(t.error().message, "not enough memory to read the file table") << "chunk " << failing;
  }
}

// Which file each entry is, how many names it has and what it takes on disk,
// alike through List, Walk and Lstat.
TEST(NtfsTable, TellsWhichFileEachEntryIsAndWhatItTakesOnDisk) {
  constexpr std::uint64_t kCluster = test::kImageCluster;
  std::vector<ImageRecord> v{Dir(16, 5, "one"), Dir(17, 5, "two"), Dir(18, 5, "three")};
  auto linked = File(20, 16, "linked", 5000);  // three names in three folders, and an 8.3 one
  linked.names.push_back({17, "linked-too", 1});
  linked.names.push_back({18, "LINKED~1", 2});
  linked.names.push_back({18, "linked-three", 0});
  linked.names.push_back({18, "stale", 0, 9});  // a folder record 18 was lives ago: not placed
  v.push_back(linked);
  auto sparse = File(21, 5, "sparse.img", std::uint64_t{1} << 30);
  sparse.data_flags = 0x8000;
  sparse.on_disk = 2 * kCluster;
  v.push_back(sparse);
  auto compressed = File(22, 5, "compressed.txt", 1'200'000);
  compressed.data_flags = 0x0001;
  compressed.on_disk = 40 * kCluster;
  v.push_back(compressed);
  auto resident = File(23, 5, "resident.txt", 300);
  resident.resident = true;
  v.push_back(resident);
  v.push_back(File(24, 5, "plain.bin", 3 * kCluster + 1));
  // Placeholders whose data is online only, by each attribute that says so.
  const std::pair<const char*, std::uint32_t> placeholders[] = {
      {"recall-on-data-access", 0x0040'0000}, {"recall-on-open", 0x0004'0000}, {"offline", 0x0000'1000}};
  std::uint32_t n = 25;
  for (auto [name, attribute] : placeholders) {
    auto p = File(n++, 5, name, 900'000);
    p.attributes |= attribute;
    v.push_back(p);
  }
  // Its size and place on disk in an extension record.
  auto spilled = File(30, 5, "spilled", 0);
  spilled.size.reset();
  v.push_back(spilled);
  ImageRecord ext;
  ext.number = 31;
  ext.base = test::Ref(30, 1);
  ext.size = 10'000;
  v.push_back(ext);
  // What it says it takes is more than the volume holds: left out.
  auto huge = File(32, 5, "huge", 100);
  huge.on_disk = std::uint64_t{1} << 40;
  v.push_back(huge);

  ImageOptions o;
  Read r = ReadImage(BuildImage(v, o));
  ASSERT_TRUE(r.files);
  EXPECT_EQ(ntfs::Skipped(*r.table), 1);
  const auto serial = static_cast<std::uint32_t>(o.serial);
  struct Want {
    std::uint32_t record;
    std::uint32_t links;
    std::uint64_t allocated;
    bool cloud;
  };
  const std::map<std::string, Want> want = {
      {"one/linked", {20, 3, 2 * kCluster, false}},
      {"two/linked-too", {20, 3, 2 * kCluster, false}},
      {"three/linked-three", {20, 3, 2 * kCluster, false}},
      {"sparse.img", {21, 1, 2 * kCluster, false}},
      {"compressed.txt", {22, 1, 40 * kCluster, false}},
      {"resident.txt", {23, 1, 0, false}},
      {"plain.bin", {24, 1, 4 * kCluster, false}},
      {"recall-on-data-access", {25, 1, 0, true}},
      {"recall-on-open", {26, 1, 0, true}},
      {"offline", {27, 1, 0, true}},
      {"spilled", {30, 1, Whole(10'000, kCluster), false}},
      {"one", {16, 1, 0, false}},
      {"two", {17, 1, 0, false}},
      {"three", {18, 1, 0, false}},
  };
  auto check = [&](const std::string& rel, const FileInfo& e, const char* how) {
    auto it = want.find(rel);
    if (it == want.end()) {
      ADD_FAILURE() << how << " gave " << rel;
      return;
    }
    const Want& w = it->second;
    EXPECT_EQ(e.id, (FileId{serial, w.record})) << how << " " << rel;
    EXPECT_EQ(e.links, w.links) << how << " " << rel;
    EXPECT_EQ(e.allocated, w.allocated) << how << " " << rel;
    EXPECT_EQ(e.cloud, w.cloud) << how << " " << rel;
  };
  std::size_t walked = 0;
  ASSERT_TRUE(r.files->Walk(kRoot, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error*) {
    std::string rel = Rel(dir, e.name);
    if (!rel.starts_with("$") && rel != ".") {
      check(rel, e, "Walk");
      ++walked;
    }
    return WalkStep::Continue;
  }));
  EXPECT_EQ(walked, want.size());
  for (const auto& [rel, w] : want) {
    auto info = r.files->Lstat(At(rel));
    ASSERT_TRUE(info) << rel;
    check(rel, *info, "Lstat");
    std::string dir = path::Dir(At(rel));
    auto list = r.files->List(dir);
    ASSERT_TRUE(list) << dir;
    auto e = std::find_if(list->begin(), list->end(), [&](const FileInfo& f) { return f.name == info->name; });
    ASSERT_NE(e, list->end()) << rel;
    check(rel, *e, "List");
  }
  auto root = r.files->Lstat(kRoot);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->id, (FileId{serial, 5}));
  EXPECT_EQ(root->links, 1u);
}

// The same tree on a real folder and on a volume: the table walks it in the
// walker's order, so LargestFiles breaks ties among equal sizes alike.
TEST(NtfsTable, WalksInTheWalkersOrderSoTiesAgree) {
  // Folder, file, size: names whose byte order differs from their order
  // ignoring case or accents, and equal sizes at every depth.
  struct Entry {
    std::uint32_t record, parent;
    const char* name;
    std::optional<std::uint64_t> size;
  };
  const Entry tree[] = {
      {16, 5, "b", {}},          {17, 16, "deep.bin", 100}, {18, 16, "Zed", {}},     {19, 18, "z.bin", 100},
      {20, 16, "a.bin", 100},    {21, 5, "B.bin", 100},     {22, 5, "a", {}},        {23, 22, "x.bin", 100},
      {24, 22, "y", {}},         {25, 24, "y.bin", 100},    {26, 22, "éclair", 100}, {27, 5, "a-b.bin", 100},
      {28, 5, "a.bin", 100},     {29, 22, "small", 10},     {30, 5, "Élan", {}},     {31, 30, "in.bin", 100},
      {32, 5, "alone.bin", 300},
  };
  std::vector<ImageRecord> v;
  std::map<std::uint32_t, std::string> where{{5, ""}};
  test::TempDir real;
  for (const auto& e : tree) {
    std::string rel = where.at(e.parent) + e.name;
    if (e.size) {
      v.push_back(File(e.record, e.parent, e.name, *e.size));
      real.Write(rel, std::string(*e.size, 'x'));
    } else {
      v.push_back(Dir(e.record, e.parent, e.name));
      ASSERT_TRUE(NativeFiles().MakeDirs(real.At(rel)));
      where[e.record] = rel + "/";
    }
  }
  Read r = ReadImage(BuildImage(v));
  ASSERT_TRUE(r.files);

  auto walk = [](Files& files, const std::string& root) {
    std::vector<std::string> met;
    auto walked = files.Walk(root, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error*) {
      std::string rel = Rel(dir, e.name, root);
      if (!rel.starts_with("$") && rel != ".") met.push_back(rel + (e.dir ? "/" : ""));
      return WalkStep::Continue;
    });
    EXPECT_TRUE(walked);
    return met;
  };
  auto on_disk = walk(NativeFiles(), real.Path());
  EXPECT_EQ(walk(*r.files, kRoot), on_disk);
  EXPECT_EQ(on_disk.size(), std::size(tree));

  auto names = [](Files& files, const std::string& dir) {
    std::vector<std::string> out;
    if (auto list = files.List(dir))
      for (const auto& e : *list)
        if (!e.name.starts_with("$") && e.name != ".") out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(names(*r.files, kRoot), names(NativeFiles(), real.Path()));
  EXPECT_EQ(names(*r.files, At("a")), names(NativeFiles(), real.At("a")));

  auto largest = [](Files& files, const std::string& root, std::int64_t n) {
    std::vector<std::string> out;
    auto l = storage::LargestFiles(files, root, n);
    EXPECT_TRUE(l);
    if (l)
      for (const auto& f : l->files) out.push_back(Rel(path::Dir(f.path), f.name, root));
    return out;
  };
  for (std::int64_t n = 1; n <= 12; ++n)
    EXPECT_EQ(largest(*r.files, kRoot, n), largest(NativeFiles(), real.Path(), n)) << n;
  EXPECT_EQ(largest(*r.files, At("a"), 2), largest(NativeFiles(), real.At("a"), 2));
}

// A volume of several chunks whose parts lie in different ones: folders and
// their files far apart, a file named in two folders, extensions far from
// their bases, a folder named twice, long names that outgrow the room kept
// for names, and names alike in their first bytes or whole.
constexpr std::uint32_t kManyRecords = 4600;  // five chunks
constexpr std::uint32_t kManyFolders = 40;
constexpr std::uint32_t kFirstFolder = 24;

std::vector<ImageRecord> ManyChunks() {
  std::vector<ImageRecord> v;
  for (std::uint32_t d = 0; d < kManyFolders; ++d)
    v.push_back(Dir(kFirstFolder + d, d < 8 ? 5 : kFirstFolder + d % 8, "folder" + std::to_string(d)));
  // Named from the root twice: by its base record here and by an extension
  // four chunks on, which must lose whatever thread reads which.
  v.push_back(Dir(22, 5, "twice-first"));
  v.push_back(File(23, 22, "inside", 23));
  ImageRecord again;
  again.number = kManyRecords - 1;
  again.base = test::Ref(22, 1);
  again.names.push_back({5, "twice-second", 1});
  v.push_back(again);
  for (std::uint32_t n = kFirstFolder + kManyFolders; n < kManyRecords - 200; ++n) {
    std::uint32_t parent = kFirstFolder + (n * 7) % kManyFolders;
    std::string name = n % 5 == 0    ? std::string(120, 'l') + std::to_string(n)
                       : n % 17 == 0 ? "same"
                                     : "prefix-" + std::to_string(n % 97) + "-" + std::to_string(n);
    auto f = File(n, parent, name, n % 3 == 0 ? n % 300 : n * 1000);
    f.resident = n % 3 == 0;
    if (n % 11 == 0) f.names.push_back({kFirstFolder + (n * 13) % kManyFolders, "also-" + std::to_string(n), 1});
    v.push_back(f);
  }
  // Files whose names and size lie in an extension record chunks away.
  for (std::uint32_t k = 0; k < 150; ++k) {
    std::uint32_t base = kFirstFolder + kManyFolders + 29 * k;
    auto it = std::find_if(v.begin(), v.end(), [&](const ImageRecord& r) { return r.number == base; });
    it->size.reset();
    it->resident = false;
    ImageRecord ext;
    ext.number = kManyRecords - 200 + k;
    ext.base = test::Ref(base, 1);
    ext.names.push_back({kFirstFolder + k % kManyFolders, "spilled-" + std::to_string(k), 1});
    ext.size = 777 + k;
    v.push_back(ext);
  }
  return v;
}

ImageOptions ManyChunksOptions(bool split) {
  ImageOptions o;
  o.records = kManyRecords;
  o.total_clusters = 4096;
  if (split) {
    o.split_table = true;
    std::uint32_t table_clusters = o.records * o.record / o.cluster;
    o.first_run = table_clusters / 3;
    o.second_run_at = o.mft_cluster + table_clusters + 10;
  }
  return o;
}

// Everything a read answers, one line an entry the walk meets, after how
// many records were left out; or its error.
std::vector<std::string> Answers(const Result<std::shared_ptr<const ntfs::Table>>& t) {
  if (!t) return {"error: " + t.error().message};
  std::vector<std::string> out{"skipped " + std::to_string(ntfs::Skipped(**t)),
                               "records " + std::to_string(ntfs::RecordCount(**t))};
  auto files = ntfs::TableFiles(*t, kRoot);
  auto walked = files->Walk(kRoot, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error*) {
    const char* kind = e.dir ? "/ " : e.link ? "@ " : " ";
    out.push_back(Rel(dir, e.name) + kind + std::to_string(e.size) + " " + std::to_string(e.allocated) + " #" +
                  std::to_string(e.id.file) + " x" + std::to_string(e.links));
    return WalkStep::Continue;
  });
  EXPECT_TRUE(walked);
  return out;
}

Result<std::shared_ptr<const ntfs::Table>> ReadWith(const std::vector<std::byte>& image, unsigned threads) {
  SharedVolume v(image);
  return ntfs::ReadTable(v, {.threads = threads});
}

// However many threads read it, a table answers as one thread reads it.
TEST(NtfsTable, ReadsAlikeWhateverTheThreads) {
  for (bool split : {false, true}) {
    auto image = BuildImage(ManyChunks(), ManyChunksOptions(split));
    auto one = Answers(ReadWith(image, 1));
    ASSERT_GT(one.size(), kManyRecords - 200) << "split " << split;
    for (unsigned threads : {2u, 3u, 4u, 7u}) EXPECT_EQ(Answers(ReadWith(image, threads)), one) << threads;

    // Damaged here and there, in each chunk.
    auto table_at = std::size_t{ManyChunksOptions(split).mft_cluster} * test::kImageCluster;
    std::mt19937 rng(split ? 7 : 3);
    for (int round = 0; round < 12; ++round) {
      auto damaged = image;
      for (int k = 0; k < 40; ++k) {
        std::size_t record = 16 + rng() % (kManyRecords / 3 - 16);  // within the first run when split
        damaged[table_at + record * test::kImageRecord + rng() % test::kImageRecord] = static_cast<std::byte>(rng());
      }
      auto alone = Answers(ReadWith(damaged, 1));
      for (unsigned threads : {2u, 4u})
        EXPECT_EQ(Answers(ReadWith(damaged, threads)), alone) << "split " << split << ", round " << round;
    }
  }
}

// The folder named twice keeps the name its table gives first, wherever
// the other lies and whichever thread reads it.
TEST(NtfsTable, AFolderNamedTwiceKeepsTheNameGivenFirstWhateverTheThreads) {
  auto image = BuildImage(ManyChunks(), ManyChunksOptions(false));
  for (unsigned threads : {1u, 2u, 4u}) {
    auto t = ReadWith(image, threads);
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(ntfs::Skipped(**t), 1) << threads;
    auto files = ntfs::TableFiles(*t, kRoot);
    EXPECT_EQ(Sizes(*files, At("twice-first")), (std::map<std::string, std::uint64_t>{{"inside", 23}})) << threads;
    EXPECT_FALSE(files->Lstat(At("twice-second"))) << threads;
    // Every file of the volume once, the spilled ones at their extensions' sizes.
    auto a = storage::Analyze(*files, kRoot);
    ASSERT_TRUE(a) << a.error().message;
    std::uint64_t total = 23;
    for (const auto& r : ManyChunks())
      if (r.number >= kFirstFolder + kManyFolders && r.base == 0) total += r.size.value_or(0);
    for (std::uint32_t k = 0; k < 150; ++k) total += 777 + k;
    EXPECT_EQ(a->total, total) << threads;
  }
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
