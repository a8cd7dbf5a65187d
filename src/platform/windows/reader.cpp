// Files::OpenRead on Windows: a handle that reads at any offset.
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/windows/files_internal.h"
#include "platform/windows/win.h"

namespace vk {
namespace {

struct HandleReader final : FileReader {
  Handle h;
  std::string path;
  HandleReader(HANDLE v, std::string p) : h(v), path(std::move(p)) {}

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buf) override {
    std::size_t got = 0;
    while (got < buf.size()) {
      // A synchronous handle reads at the offset its OVERLAPPED names.
      OVERLAPPED at{};
      const std::uint64_t from = offset + got;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      DWORD n = 0;
      const auto want = static_cast<DWORD>(std::min<std::size_t>(buf.size() - got, 1u << 30));
      if (!::ReadFile(h.h, buf.data() + got, want, &n, &at)) {
        DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF) break;
        return Fail(WinError(e, "read", path));
      }
      if (n == 0) break;
      got += n;
    }
    return got;
  }
};

}  // namespace

Result<std::unique_ptr<FileReader>> winfiles::OpenReader(const std::string& path) {
  // Shared for writing and deletion, as the other readers here are: reading
  // never stands in another program's way.
  auto r = std::make_unique<HandleReader>(
      CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
      path);
  if (!r->h) return Fail(WinError(GetLastError(), "open", path));
  return std::unique_ptr<FileReader>(std::move(r));
}

}  // namespace vk
