#pragma once
// How the files adapter reads an entry of a folder's listing, reachable for
// its tests: Wine makes neither links nor placeholders.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/windows/win.h"

namespace vk::winfiles {

// What a folder's listing (FILE_ID_BOTH_DIR_INFO) says of one entry.
struct Listed {
  DWORD attrs;
  DWORD tag;  // the reparse tag of a reparse point
  std::uint64_t size;
  std::uint64_t allocated;
  std::uint64_t file;   // the file id
  std::uint64_t mtime;  // FILETIME ticks
};

// Whether a walk goes inside the entry: a real folder, never a link.
bool Enters(const Listed& e);

// Everything but the name; `volume` is the serial number of the folder's volume.
void Fill(FileInfo& info, const Listed& e, std::uint64_t volume);

// A path for CreateFileW: the \\?\ form past MAX_PATH, a bare drive as its root.
std::wstring LongPath(const std::string& path);

// Files::OpenRead.
Result<std::unique_ptr<FileReader>> OpenReader(const std::string& path);

// Files::ProtectFolder: read for everyone, change for Administrators and SYSTEM only, nothing inherited.
Status ProtectFolder(const std::string& dir);

}  // namespace vk::winfiles
