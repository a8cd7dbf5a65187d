#pragma once
// Drives opened as the images the test gives, with a change journal whose
// position the test sets; every read is counted.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/rawvolume.h"
#include "support/ntfs_image.h"

namespace vk::fakes {

struct FakeRawVolumes final : RawVolumes {
  std::map<std::string, std::vector<std::byte>> images;  // by drive path ("\\.\D:")
  std::optional<std::uint64_t> journal = 100;
  std::atomic<int> reads{0};  // counted from every reading thread

  struct Volume final : RawVolume {
    test::MemoryVolume image;
    FakeRawVolumes& owner;
    Volume(std::vector<std::byte> bytes, FakeRawVolumes& o) : image(std::move(bytes)), owner(o) {}
    std::uint32_t SectorSize() const override { return image.SectorSize(); }
    std::uint64_t Size() const override { return image.Size(); }
    Status Read(std::uint64_t offset, std::span<std::byte> out) override {
      ++owner.reads;
      return image.Read(offset, out);
    }
    Result<std::uint64_t> JournalPosition() override {
      if (!owner.journal) return Fail("no journal");
      return *owner.journal;
    }
  };
  Result<std::unique_ptr<RawVolume>> Open(const std::string& path) override {
    auto it = images.find(path);
    if (it == images.end()) return Fail("access denied");
    return std::make_unique<Volume>(it->second, *this);
  }
};

}  // namespace vk::fakes
