#include "platform/wmi.h"

namespace vk::wmi {

const std::string* Text(const Row& row, std::string_view name) {
  auto it = row.find(std::string(name));
  return it == row.end() ? nullptr : std::get_if<std::string>(&it->second);
}

const std::int64_t* Integer(const Row& row, std::string_view name) {
  auto it = row.find(std::string(name));
  return it == row.end() ? nullptr : std::get_if<std::int64_t>(&it->second);
}

const bool* Boolean(const Row& row, std::string_view name) {
  auto it = row.find(std::string(name));
  return it == row.end() ? nullptr : std::get_if<bool>(&it->second);
}

}  // namespace vk::wmi
