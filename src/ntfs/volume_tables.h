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
#include "base/workers.h"
#include "platform/files.h"
#include "platform/sys.h"
#include "storage/chooser.h"

namespace vk::ntfs {

struct Table;

inline constexpr std::chrono::seconds kTableLife{60};
// Once the drive has changed, a folder the last read found with fewer entries
// than this is walked, fresh and quick, rather than the whole table read again.
inline constexpr std::int64_t kWalkBelow = 20'000;

// The storage calls' choice: the table of a local NTFS drive while the
// process has administrator rights, else the walker.
class VolumeTables final : public storage::FilesChooser {
 public:
  explicit VolumeTables(const Sys& sys) : sys_(sys) {}
  // The table of the drive that holds `path`; none where the walker must run:
  // without administrator rights, off a local NTFS drive, or when the drive
  // cannot be read. A read serves until the drive's change journal moves or
  // kTableLife has passed; after a move, a small folder goes to the walker.
  std::optional<storage::TableView> TableFor(const std::string& path) override;
  Files& Walker() override { return *sys_.files; }
  void SetWalkBelow(std::int64_t entries) { walk_below_ = entries; }

 private:
  struct Entry {
    std::string volume;
    std::shared_ptr<const Table> table;
    Time read_at;
    std::optional<std::uint64_t> journal;
  };
  // A drive's table can take hundreds of megabytes: once one is held, those
  // past their time go even when no storage call comes again.
  void StartExpiring();

  Sys sys_;
  std::mutex mu_;  // held while a drive is read, so a second call waits and shares the read
  std::vector<Entry> entries_;
  std::int64_t walk_below_ = kWalkBelow;
  std::optional<Every> expiry_;  // last, so it stops before what it looks at goes
};

}  // namespace vk::ntfs
