// The Recycle Bin through the shell, and whether Windows waits for a restart
// before it lets go of files a clean would free.
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"

#include <algorithm>

#include "base/text.h"
#include "platform/recyclebin.h"
#include "platform/registry.h"

namespace vk::cleanup {

std::string Hresult(std::uint32_t hr) { return Strf("0x%08X", static_cast<unsigned>(hr)); }

Result<Measure> QueryRecycleBin(RecycleBin& bin) {
  ShQueryRbInfo info;
  info.cb_size = sizeof(ShQueryRbInfo);
  std::uint32_t hr = bin.SHQueryRecycleBin(info);
  if (hr != 0) return Fail("SHQueryRecycleBin failed: " + Hresult(hr));
  return Measure{static_cast<std::uint64_t>(std::max<std::int64_t>(info.i64_size, 0)), info.i64_num_items};
}

Result<Measure> EmptyRecycleBin(RecycleBin& bin) {
  Measure before = TRY(QueryRecycleBin(bin));
  if (before.files <= 0) return Measure{};
  std::uint32_t hr = bin.SHEmptyRecycleBin(kSHERBFlags);
  // E_UNEXPECTED comes back when the bin was emptied all the same.
  if (hr != 0 && hr != kEUnexpected) return Fail("SHEmptyRecycleBin failed: " + Hresult(hr));
  return before;
}

bool RebootPending(reg::Registry& registry) {
  for (const char* key : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending"}) {
    // The key's existence is the signal; it closes as it goes out of scope.
    if (registry.Open(reg::Root::LocalMachine, key, reg::kQueryValue)) return true;
  }
  return false;
}

}  // namespace vk::cleanup
