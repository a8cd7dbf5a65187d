#include "support/ntfs_image.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "base/text.h"

namespace vk::test {
namespace {

template <class T>
void Put(std::vector<std::byte>& b, std::size_t at, T v) {
  if (b.size() < at + sizeof(T)) b.resize(at + sizeof(T));
  std::memcpy(b.data() + at, &v, sizeof(T));
}

// A resident attribute with its value.
std::vector<std::byte> Resident(std::uint32_t type, std::span<const std::byte> value, std::u16string_view name = {}) {
  std::vector<std::byte> a(0x18);
  std::size_t name_at = 0x18, value_at = (0x18 + name.size() * 2 + 7) / 8 * 8;
  a.resize(value_at + value.size());
  if (!name.empty()) std::memcpy(a.data() + name_at, name.data(), name.size() * 2);
  std::copy(value.begin(), value.end(), a.begin() + static_cast<std::ptrdiff_t>(value_at));
  a.resize((a.size() + 7) / 8 * 8);
  Put<std::uint32_t>(a, 0, type);
  Put<std::uint32_t>(a, 4, static_cast<std::uint32_t>(a.size()));
  Put<std::uint8_t>(a, 8, 0);
  Put<std::uint8_t>(a, 9, static_cast<std::uint8_t>(name.size()));
  Put<std::uint16_t>(a, 0x0A, static_cast<std::uint16_t>(name_at));
  Put<std::uint32_t>(a, 0x10, static_cast<std::uint32_t>(value.size()));
  Put<std::uint16_t>(a, 0x14, static_cast<std::uint16_t>(value_at));
  return a;
}

// A run list of (cluster, length) pairs; cluster 0 with sparse for a hole.
std::vector<std::byte> Runs(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs) {
  std::vector<std::byte> out;
  std::int64_t prev = 0;
  for (auto [cluster, length] : runs) {
    auto delta = static_cast<std::int64_t>(cluster) - prev;
    prev = static_cast<std::int64_t>(cluster);
    out.push_back(std::byte{0x44});  // four bytes of length, four of offset
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::byte>((length >> (8 * k)) & 0xFF));
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::byte>((delta >> (8 * k)) & 0xFF));
  }
  out.push_back(std::byte{0});
  return out;
}

constexpr std::uint16_t kPacked = 0x0001 | 0x8000;  // compressed or sparse: the longer header

std::vector<std::byte> NonResident(std::uint32_t type, std::uint64_t first_vcn, std::uint64_t size,
                                   const std::vector<std::byte>& runs, std::uint64_t allocated, std::uint16_t flags = 0,
                                   std::optional<std::uint64_t> on_disk = {}, std::u16string_view name = {}) {
  std::size_t header = flags & kPacked ? 0x48 : 0x40;
  std::vector<std::byte> a(header + name.size() * 2);
  std::size_t runs_at = (a.size() + 7) / 8 * 8;
  a.resize(runs_at);
  if (!name.empty()) std::memcpy(a.data() + header, name.data(), name.size() * 2);
  a.insert(a.end(), runs.begin(), runs.end());
  a.resize((a.size() + 7) / 8 * 8);
  Put<std::uint32_t>(a, 0, type);
  Put<std::uint32_t>(a, 4, static_cast<std::uint32_t>(a.size()));
  Put<std::uint8_t>(a, 8, 1);
  Put<std::uint8_t>(a, 9, static_cast<std::uint8_t>(name.size()));
  Put<std::uint16_t>(a, 0x0A, static_cast<std::uint16_t>(header));
  Put<std::uint16_t>(a, 0x0C, flags);
  Put<std::uint64_t>(a, 0x10, first_vcn);
  Put<std::uint16_t>(a, 0x20, static_cast<std::uint16_t>(runs_at));
  if (flags & 0x0001) Put<std::uint8_t>(a, 0x22, 4);  // compression units of 16 clusters
  Put<std::uint64_t>(a, 0x28, flags & kPacked ? allocated : on_disk.value_or(allocated));
  Put<std::uint64_t>(a, 0x30, size);
  Put<std::uint64_t>(a, 0x38, size);
  if (flags & kPacked) Put<std::uint64_t>(a, 0x40, on_disk.value_or(allocated));
  return a;
}

std::uint64_t Whole(std::uint64_t bytes, std::uint64_t unit) { return (bytes + unit - 1) / unit * unit; }

int Log2(std::uint64_t v) {
  int n = 0;
  while (v > 1) v >>= 1, ++n;
  return n;
}

std::vector<std::byte> Record(const ImageRecord& r, const std::map<std::uint32_t, std::uint16_t>& sequences,
                              const std::vector<std::byte>& table_runs, std::uint64_t table_bytes,
                              const ImageOptions& o) {
  std::vector<std::byte> rec(o.record);
  if (!r.in_use && r.names.empty()) return rec;  // never used: all zero
  std::vector<std::vector<std::byte>> attrs;
  if (r.base == 0) {
    std::vector<std::byte> si(0x48);
    Put<std::uint64_t>(si, 0x08, r.mtime);
    Put<std::uint32_t>(si, 0x20, r.attributes | (r.reparse_tag ? 0x400u : 0u));
    attrs.push_back(Resident(0x10, si));
  }
  for (const auto& n : r.names) {
    std::u16string u = Utf8ToUtf16(n.name);
    std::vector<std::byte> fn(0x42 + u.size() * 2);
    auto parent_seq = n.parent_sequence ? *n.parent_sequence : sequences.at(n.parent);
    Put<std::uint64_t>(fn, 0, Ref(n.parent, parent_seq));
    Put<std::uint64_t>(fn, 0x10, r.mtime);
    Put<std::uint8_t>(fn, 0x40, static_cast<std::uint8_t>(u.size()));
    Put<std::uint8_t>(fn, 0x41, n.space);
    std::memcpy(fn.data() + 0x42, u.data(), u.size() * 2);
    attrs.push_back(Resident(0x30, fn));
  }
  if (r.number == 0 && r.base == 0) {
    attrs.push_back(NonResident(0x80, 0, table_bytes, table_runs, Whole(table_bytes, o.cluster)));
  } else if (r.extent_vcn) {
    attrs.push_back(NonResident(0x80, *r.extent_vcn, 0, table_runs, 0));
  } else if (r.size) {
    if (r.resident) {
      std::vector<std::byte> value(*r.size, std::byte{'x'});
      attrs.push_back(Resident(0x80, value));
    } else {
      std::uint64_t allocated = Whole(*r.size, o.cluster);
      attrs.push_back(NonResident(0x80, 0, *r.size, Runs({{1, std::max<std::uint64_t>(1, allocated / o.cluster)}}),
                                  allocated, r.data_flags, r.on_disk));
    }
  }
  if (r.stream)
    attrs.push_back(NonResident(0x80, 0, *r.stream, Runs({{1, 1}}), Whole(*r.stream, o.cluster), 0, {}, u"ads"));
  if (r.reparse_tag) {
    std::vector<std::byte> rp(8);
    Put<std::uint32_t>(rp, 0, *r.reparse_tag);
    attrs.push_back(Resident(0xC0, rp));
  }

  // The update sequence: a number, then each 512-byte block's last two bytes.
  const std::size_t blocks = o.record / 512;
  const std::size_t first = (0x30 + 2 * (blocks + 1) + 7) / 8 * 8;
  std::size_t at = first;
  for (const auto& a : attrs) {
    if (at + a.size() + 8 > o.record) throw std::length_error("the attributes do not fit one record");
    std::copy(a.begin(), a.end(), rec.begin() + static_cast<std::ptrdiff_t>(at));
    at += a.size();
  }
  Put<std::uint32_t>(rec, at, 0xFFFF'FFFF);
  at += 8;
  std::memcpy(rec.data(), "FILE", 4);
  Put<std::uint16_t>(rec, 4, 0x30);
  Put<std::uint16_t>(rec, 6, static_cast<std::uint16_t>(blocks + 1));
  Put<std::uint16_t>(rec, 0x10, r.sequence);
  Put<std::uint16_t>(rec, 0x12, static_cast<std::uint16_t>(r.names.size()));
  Put<std::uint16_t>(rec, 0x14, static_cast<std::uint16_t>(first));
  Put<std::uint16_t>(rec, 0x16, static_cast<std::uint16_t>((r.in_use ? 1 : 0) | (r.dir ? 2 : 0)));
  Put<std::uint32_t>(rec, 0x18, static_cast<std::uint32_t>(at));
  Put<std::uint32_t>(rec, 0x1C, o.record);
  Put<std::uint64_t>(rec, 0x20, r.base);
  Put<std::uint32_t>(rec, 0x2C, r.number);
  const std::uint16_t usn = 0x0007;
  Put<std::uint16_t>(rec, 0x30, usn);
  for (std::size_t k = 1; k <= blocks; ++k) {
    std::memcpy(rec.data() + 0x30 + 2 * k, rec.data() + k * 512 - 2, 2);
    Put<std::uint16_t>(rec, k * 512 - 2, usn);
  }
  return rec;
}

}  // namespace

std::size_t RecordOffset(std::uint32_t number, const ImageOptions& o) {
  return std::size_t{o.mft_cluster} * o.cluster + std::size_t{number} * o.record;
}

std::vector<std::byte> BuildImage(const std::vector<ImageRecord>& given, const ImageOptions& o) {
  std::map<std::uint32_t, ImageRecord> all;
  static const char* const kMeta[] = {"$MFT",    "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", ".",
                                      "$Bitmap", "$Boot",    "$BadClus", "$Secure", "$UpCase",  "$Extend"};
  for (std::uint32_t i = 0; i < 16; ++i) {
    ImageRecord r;
    r.number = i;
    r.sequence = static_cast<std::uint16_t>(i == 0 ? 1 : i);
    r.dir = i == 5 || i == 11;
    if (i < 12) r.names.push_back({5, kMeta[i], 3});
    if (i != 5 && i != 11 && i < 12) r.size = 0, r.resident = true;
    all[i] = r;
  }
  for (const auto& r : given) all[r.number] = r;
  std::map<std::uint32_t, std::uint16_t> sequences;
  for (const auto& [n, r] : all) sequences[n] = r.sequence;
  for (std::uint32_t n = 0; n < o.records; ++n) sequences.try_emplace(n, 0);

  std::uint64_t table_bytes = std::uint64_t{o.records} * o.record;
  std::uint64_t clusters = (table_bytes + o.cluster - 1) / o.cluster;
  // Split: the first run as asked (half by default), the rest further on.
  std::uint64_t first_len = o.split_table ? o.first_run.value_or(clusters / 2) : clusters;
  std::vector<std::byte> image(std::size_t{o.total_clusters} * o.cluster + o.sector);
  std::uint32_t per_cluster = o.cluster / o.sector;
  std::memcpy(image.data() + 3, "NTFS    ", 8);
  Put<std::uint16_t>(image, 0x0B, static_cast<std::uint16_t>(o.sector));
  // A count up to 128 sectors, a power of two of them above.
  Put<std::uint8_t>(image, 0x0D, static_cast<std::uint8_t>(per_cluster <= 128 ? per_cluster : 256 - Log2(per_cluster)));
  Put<std::uint64_t>(image, 0x28, std::uint64_t{o.total_clusters} * per_cluster);
  Put<std::uint64_t>(image, 0x30, o.mft_cluster);
  // Clusters per record, or a negative power of two of bytes when a record is smaller.
  Put<std::int8_t>(image, 0x40,
                   static_cast<std::int8_t>(o.record >= o.cluster ? o.record / o.cluster : -Log2(o.record)));
  Put<std::uint64_t>(image, 0x48, o.serial);
  Put<std::uint16_t>(image, 510, 0xAA55);

  std::vector<std::byte> runs_first = Runs({{o.mft_cluster, first_len}});
  std::vector<std::byte> runs_second = Runs({{o.second_run_at, clusters - first_len}});
  if (!o.claimed_runs.empty()) runs_first = Runs(o.claimed_runs);
  if (o.split_table) {
    ImageRecord ext;
    ext.number = 20;
    ext.base = Ref(0, 1);
    ext.extent_vcn = first_len;
    all[20] = ext;
  }
  // Where a byte of the table lies on the volume: a record may straddle the two runs.
  auto place = [&](std::uint64_t byte) {
    return byte < first_len * o.cluster ? std::uint64_t{o.mft_cluster} * o.cluster + byte
                                        : std::uint64_t{o.second_run_at} * o.cluster + byte - first_len * o.cluster;
  };
  for (const auto& [n, r] : all) {
    if (n >= o.records) continue;
    const auto& runs = n == 20 && o.split_table ? runs_second : runs_first;
    auto rec = Record(r, sequences, runs, n == 0 && o.claimed_bytes ? *o.claimed_bytes : table_bytes, o);
    for (std::size_t k = 0; k < rec.size(); k += 512) {
      auto at = place(std::uint64_t{n} * o.record + k);
      std::copy_n(rec.begin() + static_cast<std::ptrdiff_t>(k), 512, image.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  return image;
}

Status MemoryVolume::Read(std::uint64_t offset, std::span<std::byte> out) {
  if (offset % sector_ != 0 || out.size() % sector_ != 0) return Fail("a read must be whole sectors");
  if (offset > Size() || out.size() > Size() - offset) return Fail("a read past the end of the volume");
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  ++reads;
  bytes_read += out.size();
  return {};
}

}  // namespace vk::test
