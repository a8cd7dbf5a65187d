// The Recycle Bin's items as Windows records them: beside each deleted item
// ($R…) lies a small $I… record with its size, when it was deleted and where it
// came from. Version 1 (Windows Vista to 8) holds the path in a fixed field of
// 260 characters; version 2 (Windows 10 on) gives its length first.
#include "base/paths.h"
#include "base/text.h"
#include "cleanup/cleanup_internal.h"
#include "platform/files.h"

namespace vk::cleanup {
namespace {

constexpr std::size_t kHeader = 24;  // version, size, when deleted
constexpr std::size_t kVersion1 = kHeader + std::size_t{2} * 260;
constexpr std::size_t kLongestPath = 32767;  // UTF-16 units, with the final NUL
// The largest record of either version: the length, then the path.
constexpr std::size_t kLargestRecord = kHeader + 4 + 2 * kLongestPath;

std::uint64_t Le64(std::string_view b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::uint32_t Le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// UTF-16LE up to the first NUL or the end.
std::string Utf16Field(std::string_view b, std::size_t at, std::size_t chars) {
  std::u16string s;
  for (std::size_t i = 0; i < chars && at + 2 * i + 1 < b.size(); ++i) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(b[at + 2 * i]) |
                                       (static_cast<unsigned char>(b[at + 2 * i + 1]) << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return Utf16ToWtf8(s);
}

}  // namespace

std::optional<RecycledItem> ParseRecycleRecord(std::string_view b) {
  if (b.size() < kHeader) return std::nullopt;
  RecycledItem item;
  std::uint64_t version = Le64(b, 0);
  item.bytes = Le64(b, 8);
  item.deleted = FromFiletime(Le64(b, 16));
  if (version == 1) {
    if (b.size() < kVersion1) return std::nullopt;
    item.path = Utf16Field(b, kHeader, 260);
  } else if (version == 2) {
    if (b.size() < kHeader + 4) return std::nullopt;
    std::uint32_t chars = Le32(b, kHeader);
    if (chars == 0 || chars > kLongestPath || b.size() < kHeader + 4 + 2 * static_cast<std::size_t>(chars))
      return std::nullopt;
    item.path = Utf16Field(b, kHeader + 4, chars);
  } else {
    return std::nullopt;
  }
  if (!path::IsAbs(item.path)) return std::nullopt;
  return item;
}

std::vector<RecycledItem> ReadRecycledItems(Files& files, const std::vector<std::string>& folders) {
  std::vector<RecycledItem> out;
  for (const auto& folder : folders) {
    auto entries = files.List(folder);
    if (!entries) continue;  // a drive without a bin of this user's
    for (const auto& e : *entries) {
      if (!e.regular || !e.name.starts_with("$I")) continue;
      // A record whose item is gone (emptied by another program) is no item.
      if (!Exists(files, path::Join({folder, "$R" + e.name.substr(2)}))) continue;
      // Any file may lie in a bin folder: no more is read than a record can hold.
      auto text = files.ReadFileUpTo(path::Join({folder, e.name}), kLargestRecord);
      if (!text) continue;
      if (auto item = ParseRecycleRecord(*text)) out.push_back(std::move(*item));
    }
  }
  return out;
}

}  // namespace vk::cleanup
