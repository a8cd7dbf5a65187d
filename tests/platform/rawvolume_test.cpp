#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "platform/native.h"
#include "platform/rawvolume.h"
#include "support/tempdir.h"

#ifdef _WIN32
#include "platform/windows/win.h"
#else
#include <sys/stat.h>
#endif

namespace vk {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Two whole reads of the size callers use, a few sectors more, and a partial sector that must not count.
constexpr std::uint64_t kWhole = 2 * kMiB + 64 * 1024;
constexpr std::uint64_t kImageBytes = kWhole + 100;

// Each 8-byte word is its own offset scrambled, so no two sectors are alike
// and a read from the wrong offset cannot pass.
std::byte PatternAt(std::uint64_t i) {
  std::uint64_t word = (i & ~std::uint64_t{7}) * 0x9e3779b97f4a7c15u;
  return static_cast<std::byte>(word >> (8 * (i & 7)));
}

std::string Pattern(std::uint64_t n) {
  std::string s(n, '\0');
  for (std::uint64_t i = 0; i < n; ++i) s[i] = static_cast<char>(PatternAt(i));
  return s;
}

// The buffer alignment callers give, which a raw drive handle demands.
struct AlignedBuffer {
  explicit AlignedBuffer(std::size_t n)
      : data(static_cast<std::byte*>(::operator new (n, std::align_val_t{4096}))), size(n) {}
  ~AlignedBuffer() { ::operator delete (data, std::align_val_t{4096}); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  std::span<std::byte> Span(std::size_t n) const { return {data, n}; }
  std::byte* data;
  std::size_t size;
};

class RawVolumeImage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("disk.img", Pattern(kImageBytes));
    auto v = NativeRawVolumes().Open(dir_.At("disk.img"));
    ASSERT_TRUE(v) << v.error().message;
    volume_ = std::move(*v);
  }
  test::TempDir dir_;
  std::unique_ptr<RawVolume> volume_;
};

TEST_F(RawVolumeImage, CountsWholeSectorsOnly) {
  EXPECT_EQ(volume_->SectorSize(), 512u);
  EXPECT_EQ(volume_->Size(), kWhole);
}

TEST_F(RawVolumeImage, ReadsGiveExactlyTheBytesAtTheirOffset) {
  struct Case {
    std::uint64_t offset;
    std::size_t length;
  };
  const Case cases[] = {
      {0, 512},
      {512 * 7, 512 * 3},
      {kMiB - 512, kMiB},   // a caller's whole read, straddling a mebibyte
      {kWhole - 512, 512},  // the last whole sector
      {0, kWhole},          // everything in one read
  };
  AlignedBuffer buf(kWhole);
  for (const Case& c : cases) {
    std::memset(buf.data, 0xee, buf.size);
    auto read = volume_->Read(c.offset, buf.Span(c.length));
    ASSERT_TRUE(read) << c.offset << "+" << c.length << ": " << read.error().message;
    std::uint64_t wrong = c.length;
    for (std::size_t i = 0; i < c.length && wrong == c.length; ++i)
      if (buf.data[i] != PatternAt(c.offset + i)) wrong = i;
    EXPECT_EQ(wrong, c.length) << "first wrong byte of " << c.offset << "+" << c.length;
  }
}

TEST_F(RawVolumeImage, RefusesPartialSectorsAndReadsPastTheEndWithoutTouchingTheBuffer) {
  constexpr std::uint64_t kLastSectorStart = std::numeric_limits<std::uint64_t>::max() / 512 * 512;
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    const char* want;
  };
  const Case cases[] = {
      {1, 512, "a read must be whole sectors"},
      {0, 100, "a read must be whole sectors"},
      {512, 513, "a read must be whole sectors"},
      {kWhole, 100, "a read must be whole sectors"},
      {kWhole - 512, 1024, "a read past the end of the volume"},  // the partial sector is not readable
      {kWhole, 512, "a read past the end of the volume"},
      {kWhole + 4096, 512, "a read past the end of the volume"},
      {kLastSectorStart, 1024, "a read past the end of the volume"},  // offset + length would wrap
      {0, kWhole + 512, "a read past the end of the volume"},
  };
  AlignedBuffer buf(kWhole + 1024);
  for (const Case& c : cases) {
    std::memset(buf.data, 0xee, buf.size);
    auto read = volume_->Read(c.offset, buf.Span(c.length));
    ASSERT_FALSE(read) << c.offset << "+" << c.length;
    EXPECT_EQ(read.error().message, c.want) << c.offset << "+" << c.length;
    EXPECT_TRUE(std::all_of(buf.data, buf.data + buf.size, [](std::byte b) { return b == std::byte{0xee}; }))
        << c.offset << "+" << c.length << " wrote into the buffer";
  }
}

TEST_F(RawVolumeImage, KeepsNoChangeJournal) {
  auto at = volume_->JournalPosition();
  ASSERT_FALSE(at);
  EXPECT_EQ(at.error().message, "an image keeps no change journal");
}

TEST(RawVolume, WhatCannotBeOpenedIsAnErrorNamingIt) {
  test::TempDir d;
  d.Write("folder/inside.txt", "x");
  for (const std::string& path : {d.At("missing.img"), d.At("folder")}) {
    auto v = NativeRawVolumes().Open(path);
    ASSERT_FALSE(v) << path;
    EXPECT_NE(v.error().message.find(path), std::string::npos) << v.error().message;
  }
  auto missing = NativeRawVolumes().Open(d.At("missing.img"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(NotFound(missing.error())) << missing.error().code;
}

#ifndef _WIN32
// Nothing to read at offsets: refused at once. A FIFO opened without care
// waits for a writer, so a fault here shows as the test never ending.
TEST(RawVolume, WhatIsNeitherAnImageNorABlockDeviceIsRefusedAtOnce) {
  test::TempDir d;
  std::string fifo = d.At("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    auto v = NativeRawVolumes().Open(path);
    ASSERT_FALSE(v) << path;
    EXPECT_EQ(v.error().message, path + " is neither an image file nor a block device");
  }
}
#endif

#ifdef _WIN32
TEST(RawVolume, ADriveLetterWithNoDriveIsAnError) {
  DWORD present = GetLogicalDrives();
  char letter = 0;
  for (char c = 'Y'; c >= 'D' && !letter; --c)
    if (!(present & (1u << (c - 'A')))) letter = c;
  if (!letter) GTEST_SKIP() << "every drive letter is taken";
  // Lower case too: drive letters are case-insensitive.
  for (char c : {letter, static_cast<char>(letter - 'A' + 'a')}) {
    std::string path = std::string("\\\\.\\") + c + ":";
    auto v = NativeRawVolumes().Open(path);
    ASSERT_FALSE(v) << path;
    EXPECT_TRUE(NotFound(v.error())) << v.error().code;
    EXPECT_NE(v.error().message.find(std::string{letter, ':'}), std::string::npos) << v.error().message;
  }
}
#endif

}  // namespace
}  // namespace vk
