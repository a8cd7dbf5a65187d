#pragma once
// Small NTFS volumes built in memory, record by record, so that tests can put
// exactly the structure (or the damage) they need in front of the reader.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/rawvolume.h"

namespace vk::test {

inline constexpr std::uint32_t kImageCluster = 4096;
inline constexpr std::uint32_t kImageRecord = 1024;

struct ImageName {
  std::uint32_t parent = 5;
  std::string name;                              // UTF-8; written as UTF-16
  std::uint8_t space = 3;                        // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
  std::optional<std::uint16_t> parent_sequence;  // the parent's own, unless set
};

struct ImageRecord {
  std::uint32_t number = 0;
  std::uint16_t sequence = 1;
  bool in_use = true;
  bool dir = false;
  std::vector<ImageName> names;
  std::optional<std::uint64_t> size;              // the unnamed $DATA; none for folders
  bool resident = false;                          // a small resident $DATA (size bytes of 'x')
  std::uint16_t data_flags = 0;                   // its attribute's flags: 0x0001 compressed, 0x8000 sparse
  std::optional<std::uint64_t> on_disk;           // what its header says it takes (the compressed size when
                                                  // compressed or sparse); the size in whole clusters unless set
  std::uint64_t mtime = 133'000'000'000'000'000;  // FILETIME ticks (2022)
  std::uint32_t attributes = 0x20;
  std::optional<std::uint32_t> reparse_tag;
  std::uint64_t base = 0;                   // file reference of the base record, for an extension
  std::optional<std::uint64_t> stream;      // a named $DATA ("ads") of this size as well
  std::optional<std::uint64_t> extent_vcn;  // an unnamed $DATA extent starting here (for record 0's extensions)
};

struct ImageOptions {
  std::uint32_t sector = 512;
  std::uint32_t cluster = kImageCluster;
  std::uint32_t record = kImageRecord;
  std::uint32_t records = 64;  // records in the table
  std::uint32_t total_clusters = 2048;
  std::uint32_t mft_cluster = 8;
  // The table in two runs, the second placed by an extension record of record 0 (number 20).
  bool split_table = false;
  std::optional<std::uint32_t> first_run;      // clusters of the first run when split; half the table's unless set
  std::uint32_t second_run_at = 108;           // where the second run starts when split
  std::optional<std::uint64_t> claimed_bytes;  // what record 0 says the table holds, if not the truth
  // The runs record 0 gives, (cluster, length) pairs, if not the truth; the
  // records lie where the truth puts them.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> claimed_runs;
  std::uint64_t serial = 0x0123'4567'89AB'CDEF;
};

// The volume: the boot sector, the table with records 0-15 (the metafiles,
// the root as 5, $Extend as 11) and those given, which replace a metafile of
// the same number.
std::vector<std::byte> BuildImage(const std::vector<ImageRecord>& records, const ImageOptions& options = {});

// Byte offset of a record in an image built without split_table.
std::size_t RecordOffset(std::uint32_t number, const ImageOptions& options = {});

// A file reference.
inline std::uint64_t Ref(std::uint32_t record, std::uint16_t sequence) {
  return (std::uint64_t{sequence} << 48) | record;
}

// An image in memory, read through the raw-volume port.
class MemoryVolume final : public RawVolume {
 public:
  explicit MemoryVolume(std::vector<std::byte> bytes, std::uint32_t sector = 512)
      : bytes_(std::move(bytes)), sector_(sector) {}
  std::uint32_t SectorSize() const override { return sector_; }
  std::uint64_t Size() const override { return bytes_.size() / sector_ * sector_; }
  Status Read(std::uint64_t offset, std::span<std::byte> out) override;
  Result<std::uint64_t> JournalPosition() override { return Fail("an image keeps no change journal"); }
  // Counted from every reading thread.
  std::atomic<int> reads{0};
  std::atomic<std::uint64_t> bytes_read{0};

 private:
  std::vector<std::byte> bytes_;
  std::uint32_t sector_;
};

}  // namespace vk::test
