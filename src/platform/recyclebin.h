#pragma once
// The shell's Recycle Bin of all drives (Linux: the user's freedesktop Trash).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace vk {

struct Env;
struct Files;

// SHQUERYRBINFO.
struct ShQueryRbInfo {
  std::uint32_t cb_size = 0;
  std::int64_t i64_size = 0;
  std::int64_t i64_num_items = 0;
};
static_assert(sizeof(ShQueryRbInfo) == 24);

inline constexpr std::uint32_t kSHERBFlags = 7;  // no confirmation, no progress window, no sound
inline constexpr std::uint32_t kEUnexpected = 0x8000FFFF;

// Both answer an HRESULT, 0 for success.
struct RecycleBin {
  virtual ~RecycleBin() = default;
  virtual std::uint32_t SHQueryRecycleBin(ShQueryRbInfo& info) = 0;
  virtual std::uint32_t SHEmptyRecycleBin(std::uint32_t flags) = 0;
  // The folders that hold this user's deleted items with their $I records, one
  // per fixed drive (X:\$Recycle.Bin\<the user's SID>); none where the bin
  // keeps no such records.
  virtual std::vector<std::string> ItemFolders() { return {}; }
  // Moves the file or folder into the bin, where the user can restore it;
  // never copies it (Linux: renamed into the trash of its own file system).
  virtual Status Recycle(const std::string& path) = 0;
};

// The bin of the user whose environment is `env` (Linux: the Trash below
// XDG_DATA_HOME or HOME; Windows: the shell's, whatever the environment).
std::unique_ptr<RecycleBin> RecycleBinFor(const Env& env, Files& files);

}  // namespace vk
