#pragma once
// The on-disk structures the reader decodes, for the reader and its tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "ntfs/ntfs.h"

namespace vk::ntfs {

inline constexpr std::uint32_t kRootRecord = 5;
inline constexpr std::uint32_t kFirstUserRecord = 16;  // 0-15 are the metafiles

// What the boot sector says of the volume's geometry.
struct Boot {
  std::uint32_t sector_size = 0;
  std::uint32_t cluster_size = 0;
  std::uint32_t record_size = 0;
  std::uint64_t total_clusters = 0;
  std::uint64_t mft_cluster = 0;
  std::uint64_t serial = 0;  // the volume serial number; Windows shows its low 32 bits
};
Result<Boot> ParseBoot(std::span<const std::byte> sector);

// One run of a non-resident attribute, in clusters.
struct Run {
  std::uint64_t cluster = 0;  // first cluster on the volume; meaningless when sparse
  std::uint64_t length = 0;
  bool sparse = false;
};
// Decodes a mapping-pairs array; an error when it is malformed.
Result<std::vector<Run>> DecodeRuns(std::span<const std::byte> pairs);

// Undoes the update sequence of a record in place: false when a sector's
// check bytes do not match (a torn write or a damaged record).
bool ApplyFixup(std::span<std::byte> record);

// A $FILE_NAME as found in a record: the name's UTF-16 units in the record.
struct NameRef {
  std::uint64_t parent = 0;  // file reference: record in the low 48 bits, sequence above
  std::uint32_t at = 0;      // byte offset of the name in the record
  std::uint8_t length = 0;   // UTF-16 units
};

// What one file record says. Reused from record to record.
struct Facts {
  std::uint16_t sequence = 0;
  bool dir = false;
  std::uint64_t base = 0;   // file reference of the base record; 0 for a base record
  bool has_info = false;    // $STANDARD_INFORMATION
  std::uint64_t mtime = 0;  // FILETIME ticks
  std::uint32_t attributes = 0;
  bool has_size = false;  // the unnamed $DATA's first extent
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;  // bytes it takes on disk; 0 when resident
  bool reparse = false;
  bool tag_known = false;
  std::uint32_t tag = 0;
  bool interix_link = false;  // a symbolic link written the old Interix way
  std::vector<NameRef> names;
  std::span<const std::byte> runs;  // the unnamed $DATA's mapping pairs when non-resident
  std::uint64_t first_vcn = 0;
};

enum class RecordState { Unused, Bad, InUse };

// Checks and decodes one file record in place (its fix-up applied).
RecordState ParseRecord(std::span<std::byte> record, std::uint32_t number, Facts& facts);

// How ReadTable goes about it, for tests: how many threads read and decode
// (0: as many as the machine has, up to a few), and a call on the decoding
// side before each chunk of the table is decoded, where tests make the
// decoding fail (never two calls at once).
struct ReadOptions {
  unsigned threads = 0;
  std::function<void()> before_chunk;
};
Result<std::shared_ptr<const Table>> ReadTable(RawVolume& volume, const ReadOptions& options);

inline std::uint64_t RecordOf(std::uint64_t reference) { return reference & 0xFFFF'FFFF'FFFFull; }
inline std::uint16_t SequenceOf(std::uint64_t reference) { return static_cast<std::uint16_t>(reference >> 48); }

}  // namespace vk::ntfs
