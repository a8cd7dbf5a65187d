// The floor under reading an NTFS file table: its bytes read in the same
// 1 MiB reads as the reader's, and nothing decoded beyond what places them.
//   build/host/bench_ntfs_floor IMAGE
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "ntfs/ntfs_internal.h"
#include "platform/native.h"
#include "platform/rawvolume.h"

int main(int argc, char** argv) {
  using namespace vk;
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_ntfs_floor IMAGE\n");
    return 2;
  }
  auto volume = NativeRawVolumes().Open(argv[1]);
  if (!volume) {
    std::fprintf(stderr, "%s\n", volume.error().message.c_str());
    return 1;
  }
  RawVolume& v = **volume;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  auto* buf = static_cast<std::byte*>(::operator new (kChunk, std::align_val_t{4096}));
  std::span<std::byte> all(buf, kChunk);
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    ::operator delete (buf, std::align_val_t{4096});
    return 1;
  };
  if (!v.Read(0, all.first(512))) return fail("cannot read the boot sector");
  auto boot = ntfs::ParseBoot(all.first(512));
  if (!boot) return fail("not an NTFS volume");
  std::size_t first = std::max<std::size_t>(boot->record_size, boot->cluster_size);
  if (!v.Read(boot->mft_cluster * boot->cluster_size, all.first(first))) return fail("cannot read record 0");
  ntfs::Facts facts;
  if (ntfs::ParseRecord(all.first(boot->record_size), 0, facts) != ntfs::RecordState::InUse)
    return fail("record 0 is damaged");
  auto runs = ntfs::DecodeRuns(facts.runs);
  if (!runs) return fail("record 0's runs are damaged");
  std::uint64_t left = facts.size, read = 0;
  for (const auto& r : *runs) {
    std::uint64_t at = r.cluster * boot->cluster_size, end = at + r.length * boot->cluster_size;
    for (; at < end && left > 0;) {
      auto n = static_cast<std::size_t>(
          std::min<std::uint64_t>({std::uint64_t{kChunk}, end - at, (left + 511) / 512 * 512}));
      if (!v.Read(at, all.first(n))) return fail("a read failed");
      at += n;
      read += n;
      left -= std::min<std::uint64_t>(left, n);
    }
  }
  std::printf("%llu bytes of the file table read\n", static_cast<unsigned long long>(read));
  ::operator delete (buf, std::align_val_t{4096});
  return 0;
}
