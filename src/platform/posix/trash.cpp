#include "platform/posix/trash.h"

#include "base/paths.h"

namespace vk::trash {

Place Choose(std::uint64_t file_device, std::uint64_t home_device, const std::string& home_trash,
             const std::string& top, std::uint32_t uid, bool shared_usable) {
  if (file_device == home_device) return {home_trash, ""};
  const std::string id = std::to_string(uid);
  if (shared_usable) return {path::Join({top, ".Trash", id}), top};
  return {path::Join({top, ".Trash-" + id}), top};
}

std::string PercentEncode(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Info(std::string_view path, std::string_view deleted) {
  return "[Trash Info]\nPath=" + PercentEncode(path) + "\nDeletionDate=" + std::string(deleted) + "\n";
}

std::string NameFor(std::string_view name, int n) {
  return n <= 1 ? std::string(name) : std::string(name) + "." + std::to_string(n);
}

}  // namespace vk::trash
