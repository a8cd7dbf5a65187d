#pragma once
// The table as the reader builds it and TableFiles answers from it: a record
// per file, a link per name, and each folder's live names in byte order.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ntfs/ntfs.h"

namespace vk::ntfs {

// Node flags.
inline constexpr std::uint8_t kInUse = 1;
inline constexpr std::uint8_t kBase = 2;  // a base record: the file itself, not an extension of one
inline constexpr std::uint8_t kDir = 4;
inline constexpr std::uint8_t kLink = 8;  // a link-like reparse point: never entered or counted
inline constexpr std::uint8_t kReadonly = 16;
inline constexpr std::uint8_t kSized = 32;  // its unnamed data stream was found
inline constexpr std::uint8_t kCloud = 64;  // a placeholder whose data is online only
inline constexpr std::uint8_t kHidden = 128;

// 24 bytes: the table holds one per record of the volume.
struct Node {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;     // FILETIME ticks
  std::uint32_t clusters = 0;  // taken by its unnamed data stream
  std::uint16_t links = 0;     // its names the tree places
  std::uint8_t flags = 0;
};

inline constexpr std::uint32_t kDead = 0xFFFF'FFFF;

struct Link {
  std::uint32_t record = kDead;  // kDead once found not to belong
  std::uint32_t parent = 0;
  std::uint32_t name_at = 0;
  std::uint16_t name_length = 0;  // bytes of UTF-8 (WTF-8)
  std::uint16_t parent_sequence = 0;
};

struct Table {
  std::vector<Node> nodes;
  std::vector<Link> links;
  std::string names;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // per node: its names' place in `children`
  std::vector<std::uint32_t> children;  // link indices, folder by folder, in byte order of names
  std::int64_t skipped = 0;
  std::uint32_t cluster_size = 0;
  std::uint32_t serial = 0;  // the volume serial number as Windows gives it

  std::string_view NameOf(const Link& l) const { return std::string_view(names).substr(l.name_at, l.name_length); }
};

// Gives every folder reached from the root its names in byte order (ranges
// and children) and every file the number of its names the tree places. A
// folder met a second time, which only a damaged table can do, keeps its
// first place and the second is counted in `skipped`.
void BuildTree(Table& t);

}  // namespace vk::ntfs
