#pragma once
// The NTFS Master File Table read in one pass: every file's names, folder,
// size and time, so that a whole volume is sized without walking its folders.
// Read-only: nothing is ever written to the volume.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "platform/files.h"
#include "platform/rawvolume.h"

namespace vk::ntfs {

struct Table;

// Reads the table of the NTFS volume; an error when the volume is not NTFS or
// its table cannot be placed or read. Records that fail their checks are left
// out and counted (Skipped). Several threads read the volume at once.
Result<std::shared_ptr<const Table>> ReadTable(RawVolume& volume);

// File records left out because they failed their checks, or because they
// made a folder its own ancestor.
std::int64_t Skipped(const Table& table);
// The file records the table holds, in use or not.
std::size_t RecordCount(const Table& table);

// The files of the table as a read-only Files whose root folder is `root`
// ("C:\" for a drive, "/" for an image on Linux). Every change is refused.
std::unique_ptr<Files> TableFiles(std::shared_ptr<const Table> table, std::string root);

}  // namespace vk::ntfs
