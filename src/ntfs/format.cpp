// The on-disk structures: little-endian fields read at checked offsets.
#include <cstring>

#include "base/text.h"
#include "ntfs/ntfs_internal.h"

namespace vk::ntfs {
namespace {

template <class T>
T Get(std::span<const std::byte> b, std::size_t at) {
  T v{};
  std::memcpy(&v, b.data() + at, sizeof(T));
  return v;  // NTFS and every machine Veskari runs on are little-endian
}

constexpr std::uint32_t kFileMagic = 0x454C4946;  // "FILE"
constexpr std::uint32_t kEnd = 0xFFFF'FFFF;
constexpr std::uint32_t kStandardInformation = 0x10;
constexpr std::uint32_t kFileName = 0x30;
constexpr std::uint32_t kData = 0x80;
constexpr std::uint32_t kReparsePoint = 0xC0;
constexpr std::uint8_t kDosNamespace = 2;
constexpr std::size_t kStride = 512;  // the update sequence covers 512-byte blocks whatever the sector size
constexpr std::uint32_t kFileAttributeSystem = 0x4;
constexpr std::uint16_t kDataCompressed = 0x0001;  // attribute header flags
constexpr std::uint16_t kDataSparse = 0x8000;
constexpr std::uint64_t kMaxCluster = std::uint64_t{2} << 20;  // the largest Windows formats
constexpr int kMaxClusterShift = 31;                           // any larger shift is no size at all
constexpr int kMaxRecordShift = 16;

bool PowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A file ntfs-3g writes for a symbolic link unless told otherwise: a system
// file whose data starts "IntxLNK\1".
bool InterixLink(std::span<const std::byte> value) {
  static constexpr char kMagic[] = "IntxLNK\1";
  return value.size() >= 8 && std::memcmp(value.data(), kMagic, 8) == 0;
}

}  // namespace

Result<Boot> ParseBoot(std::span<const std::byte> s) {
  if (s.size() < 512 || std::memcmp(s.data() + 3, "NTFS    ", 8) != 0 || Get<std::uint16_t>(s, 510) != 0xAA55)
    return Fail("not an NTFS volume");
  auto impossible = [](const std::string& what) {
    return Fail("the NTFS boot sector gives an impossible geometry: " + what);
  };
  Boot b;
  b.sector_size = Get<std::uint16_t>(s, 0x0B);
  if (!PowerOfTwo(b.sector_size) || b.sector_size < 256 || b.sector_size > 4096)
    return impossible(Strf("sectors of %u bytes", b.sector_size));
  // Up to 0x80 the byte counts sectors; above, clusters of 128 KiB and more
  // give 2^(256 - value) sectors. The shift is bounded before it is made.
  auto per_cluster = Get<std::uint8_t>(s, 0x0D);
  std::uint64_t sectors = 0;
  if (per_cluster <= 0x80)
    sectors = per_cluster;
  else if (256 - per_cluster <= kMaxClusterShift)
    sectors = std::uint64_t{1} << (256 - per_cluster);
  if (!PowerOfTwo(sectors)) return impossible(Strf("a sectors-per-cluster byte of 0x%02X", per_cluster));
  std::uint64_t cluster = sectors * b.sector_size;
  if (cluster > kMaxCluster)
    return impossible(Strf("clusters of %llu bytes", static_cast<unsigned long long>(cluster)));
  // Positive: clusters per record; negative: a record of 2^(-value) bytes.
  auto per_record = Get<std::int8_t>(s, 0x40);
  std::uint64_t record = 0;
  if (per_record > 0)
    record = cluster * static_cast<std::uint64_t>(per_record);
  else if (per_record < 0 && -per_record <= kMaxRecordShift)
    record = std::uint64_t{1} << -per_record;
  if (!PowerOfTwo(record) || record < kStride || record > (std::uint64_t{1} << kMaxRecordShift))
    return impossible(Strf("a clusters-per-record byte of 0x%02X with clusters of %llu bytes",
                           static_cast<std::uint8_t>(per_record), static_cast<unsigned long long>(cluster)));
  b.cluster_size = static_cast<std::uint32_t>(cluster);
  b.record_size = static_cast<std::uint32_t>(record);
  b.total_clusters = Get<std::uint64_t>(s, 0x28) / sectors;
  // Windows numbers a volume's clusters in 32 bits.
  if (b.total_clusters > 0xFFFF'FFFFu) return Fail("the NTFS boot sector gives more clusters than NTFS allows");
  b.mft_cluster = Get<std::uint64_t>(s, 0x30);
  if (b.mft_cluster >= b.total_clusters)
    return Fail("the NTFS boot sector places the file table past the volume's end");
  b.serial = Get<std::uint64_t>(s, 0x48);
  return b;
}

Result<std::vector<Run>> DecodeRuns(std::span<const std::byte> p) {
  std::vector<Run> runs;
  std::int64_t cluster = 0;
  std::size_t i = 0;
  while (i < p.size()) {
    auto head = static_cast<std::uint8_t>(p[i++]);
    if (head == 0) return runs;
    unsigned len_size = head & 0x0F, off_size = head >> 4;
    if (len_size == 0 || len_size > 8 || off_size > 8 || p.size() - i < len_size + off_size)
      return Fail("a damaged run list");
    std::uint64_t length = 0;
    for (unsigned k = 0; k < len_size; ++k) length |= std::uint64_t{static_cast<std::uint8_t>(p[i + k])} << (8 * k);
    i += len_size;
    if (length == 0 || length > (std::uint64_t{1} << 48)) return Fail("a damaged run list");
    Run r{0, length, off_size == 0};
    if (!r.sparse) {
      std::uint64_t raw = 0;
      for (unsigned k = 0; k < off_size; ++k) raw |= std::uint64_t{static_cast<std::uint8_t>(p[i + k])} << (8 * k);
      if (off_size < 8 && (raw >> (8 * off_size - 1)) & 1) raw |= ~std::uint64_t{0} << (8 * off_size);  // sign
      auto delta = static_cast<std::int64_t>(raw);
      if ((delta > 0 && cluster > INT64_MAX - delta) || (delta < 0 && cluster < INT64_MIN - delta))
        return Fail("a damaged run list");
      cluster += delta;
      if (cluster < 0) return Fail("a damaged run list");
      r.cluster = static_cast<std::uint64_t>(cluster);
    }
    i += off_size;
    runs.push_back(r);
  }
  return Fail("a damaged run list");  // no end marker
}

bool ApplyFixup(std::span<std::byte> rec) {
  auto at = Get<std::uint16_t>(rec, 4);
  auto count = Get<std::uint16_t>(rec, 6);
  if (count == 0 || count - 1u != rec.size() / kStride || at % 2 != 0 || at < 0x28 ||
      at + std::size_t{count} * 2 > kStride - 2)
    return false;
  auto check = Get<std::uint16_t>(rec, at);
  for (std::size_t k = 1; k < count; ++k) {
    std::size_t end = k * kStride - 2;
    if (Get<std::uint16_t>(rec, end) != check) return false;
    std::memcpy(rec.data() + end, rec.data() + at + 2 * k, 2);
  }
  return true;
}

RecordState ParseRecord(std::span<std::byte> rec, std::uint32_t number, Facts& f) {
  if (rec.size() < kStride) return RecordState::Bad;
  auto magic = Get<std::uint32_t>(rec, 0);
  // The flags lie in the first block, away from its check bytes, so they
  // can be read before the fix-up: a record not in use is never checked.
  if (magic != kFileMagic) {
    bool blank = magic == 0;  // never used, or past the table's initialised part
    return blank ? RecordState::Unused : RecordState::Bad;
  }
  auto flags = Get<std::uint16_t>(rec, 0x16);
  if (!(flags & 1)) return RecordState::Unused;
  if (!ApplyFixup(rec)) return RecordState::Bad;
  std::span<const std::byte> r = rec;
  auto usa_at = Get<std::uint16_t>(r, 4);
  auto usa_end = usa_at + 2u * Get<std::uint16_t>(r, 6);
  auto first = Get<std::uint16_t>(r, 0x14);
  auto used = Get<std::uint32_t>(r, 0x18);
  if (used > r.size() || first < usa_end || first % 8 != 0 || first + 8u > used) return RecordState::Bad;
  // Newer volumes store the record's own number; a record in the wrong place is not trusted.
  if (usa_at >= 0x30 && Get<std::uint32_t>(r, 0x2C) != number) return RecordState::Bad;

  f.sequence = Get<std::uint16_t>(r, 0x10);
  f.dir = flags & 2;
  f.base = Get<std::uint64_t>(r, 0x20);
  f.has_info = f.has_size = f.reparse = f.tag_known = f.interix_link = false;
  f.mtime = f.size = f.allocated = f.first_vcn = 0;
  f.attributes = f.tag = 0;
  f.names.clear();
  f.runs = {};
  std::span<const std::byte> interix_candidate;

  std::size_t at = first;
  while (true) {
    if (at + 4 > used) return RecordState::Bad;
    auto type = Get<std::uint32_t>(r, at);
    if (type == kEnd) break;
    if (at + 16 > used) return RecordState::Bad;
    auto length = Get<std::uint32_t>(r, at + 4);
    if (length < 0x18 || length % 8 != 0 || length > used - at) return RecordState::Bad;
    auto a = r.subspan(at, length);
    bool resident = Get<std::uint8_t>(a, 8) == 0;
    bool named = Get<std::uint8_t>(a, 9) != 0;
    std::span<const std::byte> value;
    if (resident) {
      auto value_len = Get<std::uint32_t>(a, 0x10);
      auto value_at = Get<std::uint16_t>(a, 0x14);
      if (value_at > length || value_len > length - value_at) return RecordState::Bad;
      value = a.subspan(value_at, value_len);
    } else if (length < 0x40) {
      return RecordState::Bad;
    }
    switch (type) {
      case kStandardInformation:
        if (!resident || value.size() < 0x24) return RecordState::Bad;
        f.has_info = true;
        f.mtime = Get<std::uint64_t>(value, 0x08);
        f.attributes = Get<std::uint32_t>(value, 0x20);
        break;
      case kFileName: {
        if (!resident || value.size() < 0x42) return RecordState::Bad;
        auto name_len = Get<std::uint8_t>(value, 0x40);
        if (value.size() < 0x42 + 2u * name_len || name_len == 0) return RecordState::Bad;
        if (Get<std::uint8_t>(value, 0x41) == kDosNamespace) break;
        auto name_at = static_cast<std::uint32_t>(value.data() + 0x42 - r.data());
        f.names.push_back({Get<std::uint64_t>(value, 0), name_at, name_len});
        break;
      }
      case kData:
        if (named) break;  // alternate data streams are not the file's size
        if (resident) {
          f.has_size = true;
          f.size = value.size();
          interix_candidate = value;
        } else if (Get<std::uint64_t>(a, 0x10) == 0) {
          auto runs_at = Get<std::uint16_t>(a, 0x20);
          // A compressed or sparse stream's header goes on to what it really takes.
          bool packed = Get<std::uint16_t>(a, 0x0C) & (kDataCompressed | kDataSparse);
          std::uint16_t header = packed ? 0x48 : 0x40;
          if (length < header || runs_at < header || runs_at > length) return RecordState::Bad;
          f.has_size = true;
          f.size = Get<std::uint64_t>(a, 0x30);
          f.allocated = Get<std::uint64_t>(a, packed ? 0x40 : 0x28);
          f.runs = a.subspan(runs_at);
        } else {
          // A later extent of a fragmented file: its runs continue the first's.
          auto runs_at = Get<std::uint16_t>(a, 0x20);
          if (runs_at < 0x40 || runs_at > length) return RecordState::Bad;
          f.first_vcn = Get<std::uint64_t>(a, 0x10);
          f.runs = a.subspan(runs_at);
        }
        break;
      case kReparsePoint:
        f.reparse = true;
        if (resident && value.size() >= 4) {
          f.tag_known = true;
          f.tag = Get<std::uint32_t>(value, 0);
        }
        break;
      default:
        break;
    }
    at += length;
  }
  f.interix_link = (f.attributes & kFileAttributeSystem) && InterixLink(interix_candidate);
  return RecordState::InUse;
}

}  // namespace vk::ntfs
