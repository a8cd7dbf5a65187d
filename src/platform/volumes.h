#pragma once
// Volumes and links beyond Files: which volume a path lies on, its kind, file
// system and free space, and junctions made and read.
#include <cstdint>
#include <string>

#include "base/error.h"

namespace vk {

// Drive types with the values GetDriveTypeW answers.
enum class DriveType : std::uint32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6
};

struct Volumes {
  virtual ~Volumes() = default;
  // The volume a path lies on, such as "C:"; empty when it names none.
  virtual std::string VolumeName(const std::string& path) = 0;
  // The root folder of a volume ("D:" gives "D:\"); empty for an unknown or empty name.
  virtual std::string Root(const std::string& volume) = 0;
  virtual DriveType TypeOf(const std::string& root) = 0;
  // The file-system name, such as "NTFS".
  virtual Result<std::string> FileSystem(const std::string& root) = 0;
  // Every free byte of the volume, not only the caller's quota.
  virtual Result<std::uint64_t> FreeBytes(const std::string& root) = 0;
  // The file system a path lies on, following links: paths on one file system
  // answer the same number (the device on Linux, the volume serial number on Windows).
  virtual Result<std::uint64_t> DeviceOf(const std::string& path) = 0;
  // The target of a junction or symbolic link as stored ("\??\D:\x" for a junction).
  virtual Result<std::string> ReadLink(const std::string& path) = 0;
  // Makes `link` a directory junction to the folder `target` (elsewhere a
  // symbolic link), where nothing is yet; nothing stays behind on failure.
  virtual Status MakeLink(const std::string& link, const std::string& target) = 0;
};

}  // namespace vk
