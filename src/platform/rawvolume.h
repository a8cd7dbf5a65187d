#pragma once
// A volume read as raw bytes: a drive opened for reading only ("\\.\C:" on
// Windows) or an image file of one. Nothing can be written through it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"

namespace vk {

struct RawVolume {
  virtual ~RawVolume() = default;
  // Offsets and lengths of reads are multiples of this, as a raw drive handle demands.
  virtual std::uint32_t SectorSize() const = 0;
  // The bytes the volume holds.
  virtual std::uint64_t Size() const = 0;
  // Fills `out` from `offset`; a read that cannot be whole is an error.
  virtual Status Read(std::uint64_t offset, std::span<std::byte> out) = 0;
  // Where the volume's change journal stands; any change to a file moves it.
  // An error where the volume keeps none (an image file, a journal switched off).
  virtual Result<std::uint64_t> JournalPosition() = 0;
};

struct RawVolumes {
  virtual ~RawVolumes() = default;
  // Opens a drive ("\\.\C:", Windows only, needs administrator rights) or an image file.
  virtual Result<std::unique_ptr<RawVolume>> Open(const std::string& path) = 0;
};

}  // namespace vk
