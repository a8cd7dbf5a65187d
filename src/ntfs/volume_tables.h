#pragma once
// The NTFS file table of a local drive, read once and answering the storage
// calls that follow while nothing on the drive has changed: the page steps
// into folders without reading the drive again.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk {

namespace ntfs {
struct Table;
}

inline constexpr std::chrono::seconds kTableLife{60};
// Once the drive has changed, a folder the last read found with fewer entries
// than this is walked, fresh and quick, rather than the whole table read again.
inline constexpr std::int64_t kWalkBelow = 20'000;

// A read-only Files over a drive's table, and the records it left out.
struct TableView {
  std::shared_ptr<Files> files;
  std::int64_t skipped = 0;
};

class VolumeTables {
 public:
  // The table of the drive that holds `path`; none where the walker must run:
  // without administrator rights, off a local NTFS drive, or when the drive
  // cannot be read. A read serves until the drive's change journal moves or
  // kTableLife has passed; after a move, a small folder goes to the walker.
  std::optional<TableView> For(const Sys& sys, const std::string& path);
  // Lets go of the tables past their time; nothing while a drive is being read.
  void Expire(const Time& now);
  void SetWalkBelow(std::int64_t entries) { walk_below_ = entries; }

 private:
  struct Entry {
    std::string volume;
    std::shared_ptr<const ntfs::Table> table;
    Time read_at;
    std::optional<std::uint64_t> journal;
  };
  std::mutex mu_;  // held while a drive is read, so a second call waits and shares the read
  std::vector<Entry> entries_;
  std::int64_t walk_below_ = kWalkBelow;
};

}  // namespace vk
