// The table reader over damaged volumes: bytes of the boot sector and of the
// file table changed at random, and volumes cut short. Each read must end
// with a table or an error, and whatever table comes back must answer the
// storage calls; nothing may crash or hang.
//
// Seeds: a volume built record by record, and the image VESKARI_NTFS_SEED
// names when set (scripts/test makes one with mkntfs where it can).
// VESKARI_FUZZ_ROUNDS and VESKARI_FUZZ_SECONDS set the rounds per seed (fuzz/budget.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "fuzz/budget.h"
#include "ntfs/ntfs.h"
#include "ntfs/ntfs_internal.h"
#include "storage/storage.h"
#include "support/ntfs_image.h"

namespace vk {
namespace {

#ifdef _WIN32
const std::string kRoot = "X:\\";
#else
const std::string kRoot = "/";
#endif

std::vector<test::ImageRecord> Seed() {
  std::vector<test::ImageRecord> v;
  for (std::uint32_t i = 16; i < 60; ++i) {
    test::ImageRecord r;
    r.number = i;
    r.dir = i % 5 == 0;
    if (!r.dir) r.size = i * 100;
    r.resident = i % 3 == 0;
    if (r.resident) r.size = i * 10;  // small enough to live in the record
    std::uint32_t parent = i > 20 && (i - 1) % 5 == 0 ? i - 1 : 5;
    r.names.push_back({parent, "n" + std::to_string(i), static_cast<std::uint8_t>(i % 4)});
    if (i % 7 == 0) r.names.push_back({5, "link" + std::to_string(i), 1});
    v.push_back(r);
  }
  return v;
}

// Reads the volume and, when that works, asks of the table what the storage calls ask.
void ReadAndAsk(std::vector<std::byte> bytes) {
  test::MemoryVolume volume(std::move(bytes));
  auto table = ntfs::ReadTable(volume);
  if (!table) {
    EXPECT_FALSE(table.error().message.empty());
    return;
  }
  auto files = ntfs::TableFiles(*table, kRoot);
  if (auto a = storage::Analyze(*files, kRoot)) {
    std::uint64_t sum = 0;
    for (const auto& e : a->entries) sum += e.size;
    EXPECT_EQ(sum, a->total);
  }
  (void)storage::LargestFiles(*files, kRoot, 10);
  (void)storage::AnalyzeTree(*files, kRoot, 6, Time::FromUnixNanos(0));
}

void Fuzz(const std::vector<std::byte>& seed, std::uint32_t salt) {
  // Where damage tells: the boot sector and the start of the file table.
  std::size_t table_at = 0, table_len = 0;
  if (auto boot = ntfs::ParseBoot(std::span(seed).first(512))) {
    table_at = boot->mft_cluster * boot->cluster_size;
    table_len = std::min<std::size_t>(seed.size() - std::min(seed.size(), table_at), 256 * 1024);
  }
  std::mt19937 rng(0x5eed + salt);
  const test::FuzzBudget budget;
  for (int round = 0; round < budget.Rounds() && !budget.Spent(); ++round) {
    std::vector<std::byte> bytes = seed;
    switch (rng() % 4) {
      case 0:  // cut short somewhere
        bytes.resize(rng() % bytes.size());
        break;
      case 1:  // the boot sector
        for (int k = 0, n = 1 + rng() % 4; k < n; ++k) bytes[rng() % 512] = static_cast<std::byte>(rng());
        break;
      default:  // file records
        if (table_len == 0) break;
        for (int k = 0, n = 1 + rng() % 24; k < n; ++k)
          bytes[table_at + rng() % table_len] = static_cast<std::byte>(rng());
        break;
    }
    SCOPED_TRACE(round);
    ReadAndAsk(std::move(bytes));
  }
}

TEST(NtfsFuzz, ABuiltVolumeDamagedAtRandom) {
  Fuzz(test::BuildImage(Seed()), 1);
  test::ImageOptions split;
  split.split_table = true;
  Fuzz(test::BuildImage(Seed(), split), 2);
}

TEST(NtfsFuzz, AnImageMadeByMkntfsDamagedAtRandom) {
  const char* path = std::getenv("VESKARI_NTFS_SEED");
  if (!path) GTEST_SKIP() << "VESKARI_NTFS_SEED names no image";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "cannot open " << path;
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> seed(raw.size());
  std::memcpy(seed.data(), raw.data(), raw.size());
  ASSERT_TRUE(ntfs::ReadTable(*std::make_unique<test::MemoryVolume>(seed))) << "the seed itself must read";
  Fuzz(seed, 3);
}

}  // namespace
}  // namespace vk
