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

std::vector<std::byte> NonResident(std::uint32_t type, std::uint64_t first_vcn, std::uint64_t size,
                                   const std::vector<std::byte>& runs, std::u16string_view name = {}) {
  std::vector<std::byte> a(0x40 + name.size() * 2);
  std::size_t runs_at = (a.size() + 7) / 8 * 8;
  a.resize(runs_at);
  if (!name.empty()) std::memcpy(a.data() + 0x40, name.data(), name.size() * 2);
  a.insert(a.end(), runs.begin(), runs.end());
  a.resize((a.size() + 7) / 8 * 8);
  Put<std::uint32_t>(a, 0, type);
  Put<std::uint32_t>(a, 4, static_cast<std::uint32_t>(a.size()));
  Put<std::uint8_t>(a, 8, 1);
  Put<std::uint8_t>(a, 9, static_cast<std::uint8_t>(name.size()));
  Put<std::uint16_t>(a, 0x0A, 0x40);
  Put<std::uint64_t>(a, 0x10, first_vcn);
  Put<std::uint16_t>(a, 0x20, static_cast<std::uint16_t>(runs_at));
  std::uint64_t allocated = (size + kImageCluster - 1) / kImageCluster * kImageCluster;
  Put<std::uint64_t>(a, 0x28, allocated);
  Put<std::uint64_t>(a, 0x30, size);
  Put<std::uint64_t>(a, 0x38, size);
  return a;
}

std::vector<std::byte> Record(const ImageRecord& r, const std::map<std::uint32_t, std::uint16_t>& sequences,
                              const std::vector<std::byte>& table_runs, std::uint64_t table_bytes) {
  std::vector<std::byte> rec(kImageRecord);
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
    attrs.push_back(NonResident(0x80, 0, table_bytes, table_runs));
  } else if (r.extent_vcn) {
    attrs.push_back(NonResident(0x80, *r.extent_vcn, 0, table_runs));
  } else if (r.size) {
    if (r.resident) {
      std::vector<std::byte> value(*r.size, std::byte{'x'});
      attrs.push_back(Resident(0x80, value));
    } else {
      attrs.push_back(NonResident(0x80, 0, *r.size, Runs({{200, 1}})));
    }
  }
  if (r.stream) attrs.push_back(NonResident(0x80, 0, *r.stream, Runs({{201, 1}}), u"ads"));
  if (r.reparse_tag) {
    std::vector<std::byte> rp(8);
    Put<std::uint32_t>(rp, 0, *r.reparse_tag);
    attrs.push_back(Resident(0xC0, rp));
  }

  constexpr std::size_t kFirst = 0x38;
  std::size_t at = kFirst;
  for (const auto& a : attrs) {
    if (at + a.size() + 8 > kImageRecord) throw std::length_error("the attributes do not fit one record");
    std::copy(a.begin(), a.end(), rec.begin() + static_cast<std::ptrdiff_t>(at));
    at += a.size();
  }
  Put<std::uint32_t>(rec, at, 0xFFFF'FFFF);
  at += 8;
  std::memcpy(rec.data(), "FILE", 4);
  Put<std::uint16_t>(rec, 4, 0x30);
  Put<std::uint16_t>(rec, 6, kImageRecord / 512 + 1);
  Put<std::uint16_t>(rec, 0x10, r.sequence);
  Put<std::uint16_t>(rec, 0x12, static_cast<std::uint16_t>(r.names.size()));
  Put<std::uint16_t>(rec, 0x14, kFirst);
  Put<std::uint16_t>(rec, 0x16, static_cast<std::uint16_t>((r.in_use ? 1 : 0) | (r.dir ? 2 : 0)));
  Put<std::uint32_t>(rec, 0x18, static_cast<std::uint32_t>(at));
  Put<std::uint32_t>(rec, 0x1C, kImageRecord);
  Put<std::uint64_t>(rec, 0x20, r.base);
  Put<std::uint32_t>(rec, 0x2C, r.number);
  // The update sequence: each block's last two bytes move to the array.
  const std::uint16_t usn = 0x0007;
  Put<std::uint16_t>(rec, 0x30, usn);
  for (std::size_t k = 1; k <= kImageRecord / 512; ++k) {
    std::memcpy(rec.data() + 0x30 + 2 * k, rec.data() + k * 512 - 2, 2);
    Put<std::uint16_t>(rec, k * 512 - 2, usn);
  }
  return rec;
}

}  // namespace

std::size_t RecordOffset(std::uint32_t number, const ImageOptions& o) {
  return std::size_t{o.mft_cluster} * kImageCluster + std::size_t{number} * kImageRecord;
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

  std::uint64_t table_bytes = std::uint64_t{o.records} * kImageRecord;
  std::uint64_t clusters = (table_bytes + kImageCluster - 1) / kImageCluster;
  // Split: the first half where asked, the rest 100 clusters further on.
  std::uint64_t first_len = o.split_table ? clusters / 2 : clusters;
  std::uint64_t second_at = o.mft_cluster + 100;
  std::vector<std::byte> image(std::size_t{o.total_clusters} * kImageCluster + 512);
  std::memcpy(image.data() + 3, "NTFS    ", 8);
  Put<std::uint16_t>(image, 0x0B, 512);
  Put<std::uint8_t>(image, 0x0D, kImageCluster / 512);
  Put<std::uint64_t>(image, 0x28, std::uint64_t{o.total_clusters} * (kImageCluster / 512));
  Put<std::uint64_t>(image, 0x30, o.mft_cluster);
  Put<std::int8_t>(image, 0x40, -10);  // 1024-byte records
  Put<std::uint16_t>(image, 510, 0xAA55);

  std::vector<std::byte> runs_first =
      o.split_table ? Runs({{o.mft_cluster, first_len}}) : Runs({{o.mft_cluster, clusters}});
  std::vector<std::byte> runs_second = Runs({{second_at, clusters - first_len}});
  if (o.split_table) {
    ImageRecord ext;
    ext.number = 20;
    ext.base = Ref(0, 1);
    ext.extent_vcn = first_len;
    all[20] = ext;
  }
  for (const auto& [n, r] : all) {
    if (n >= o.records) continue;
    const auto& runs = n == 20 && o.split_table ? runs_second : runs_first;
    auto rec = Record(r, sequences, runs, n == 0 && o.claimed_bytes ? *o.claimed_bytes : table_bytes);
    std::uint64_t byte = std::uint64_t{n} * kImageRecord;
    std::uint64_t at = byte < first_len * kImageCluster ? o.mft_cluster * kImageCluster + byte
                                                        : second_at * kImageCluster + byte - first_len * kImageCluster;
    std::copy(rec.begin(), rec.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return image;
}

Status MemoryVolume::Read(std::uint64_t offset, std::span<std::byte> out) {
  if (offset % 512 != 0 || out.size() % 512 != 0) return Fail("a read must be whole sectors");
  if (offset > Size() || out.size() > Size() - offset) return Fail("a read past the end of the volume");
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  ++reads;
  bytes_read += out.size();
  return {};
}

}  // namespace vk::test
