#pragma once
// The JSON of every record the page reads; keys keep the order they are written in.
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace vk {

using Json = nlohmann::ordered_json;

// A list as the page reads it: an empty one is null. Each item goes out
// through the ToJson of its own namespace.
template <class T>
Json ListOrNull(const std::vector<T>& items) {
  if (items.empty()) return Json(nullptr);
  Json out = Json::array();
  for (const auto& item : items) {
    if constexpr (std::is_same_v<T, std::string>)
      out.push_back(item);
    else
      out.push_back(ToJson(item));
  }
  return out;
}

}  // namespace vk
