#pragma once
// The table as the reader builds it and TableFiles answers from it: a record
// per file, a link per name, and each folder's live names in byte order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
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
  std::uint16_t links = 0;     // its names the tree places; its sequence number while the table is read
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

// An array of plain records whose room is taken before it is written, so
// that threads can each fill their own part of it at once: the page faults
// of a part fall to the thread that writes it, since nothing past what is
// written is touched.
template <class T>
class Column {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  std::size_t Size() const { return size_; }
  std::size_t Room() const { return capacity_; }
  T* Data() { return data_.get(); }
  const T* Data() const { return data_.get(); }
  std::span<T> Span() { return {Data(), size_}; }
  std::span<const T> Span() const { return {Data(), size_}; }
  T& operator[](std::size_t i) { return Data()[i]; }
  const T& operator[](std::size_t i) const { return Data()[i]; }

  // Room for `n` in all, what is held kept. Moves the data: no thread may
  // be writing it meanwhile.
  void Reserve(std::size_t n) {
    if (n <= capacity_) return;
    Storage more(static_cast<T*>(::operator new(n * sizeof(T))));
    if (size_ != 0) std::memcpy(more.get(), Data(), size_ * sizeof(T));
    data_ = std::move(more);
    capacity_ = n;
  }
  // Takes `n` more of the room, written (or to be written) by the caller;
  // answers where they begin.
  std::size_t Extend(std::size_t n) {
    size_ += n;
    return size_ - n;
  }
  // `n` in all, any new ones as T{}.
  void Resize(std::size_t n) {
    Reserve(n);
    if (n > size_) std::uninitialized_fill(Data() + size_, Data() + n, T{});
    size_ = n;
  }
  void Free() {
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  struct Release {
    void operator()(T* p) const { ::operator delete(p); }
  };
  using Storage = std::unique_ptr<T, Release>;
  Storage data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A folder reached from the root: its names' place in `children`.
struct Folder {
  std::uint32_t node = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

struct Table {
  Column<Node> nodes;
  Column<Link> links;
  Column<char> names;
  std::vector<Folder> folders;     // by node
  Column<std::uint32_t> children;  // link indices, folder by folder, in byte order of names
  std::int64_t skipped = 0;
  std::uint32_t cluster_size = 0;
  std::uint32_t serial = 0;  // the volume serial number as Windows gives it

  std::string_view NameOf(const Link& l) const { return {names.Data() + l.name_at, l.name_length}; }
  // Where a node's names lie in `children`: none for a node never reached.
  std::pair<std::uint32_t, std::uint32_t> NamesOf(std::uint32_t node) const {
    auto it = std::lower_bound(folders.begin(), folders.end(), node,
                               [](const Folder& f, std::uint32_t n) { return f.node < n; });
    if (it == folders.end() || it->node != node) return {0, 0};
    return {it->begin, it->end};
  }
};

// Gives every folder reached from the root its names in byte order (folders
// and children) and every file the number of its names the tree places. A
// folder met a second time, which only a damaged table can do, keeps its
// first place and the second is counted in `skipped`. Up to `threads`
// threads sort the folders' names.
void BuildTree(Table& t, unsigned threads);

}  // namespace vk::ntfs
