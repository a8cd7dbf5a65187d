#pragma once
// The page's files, embedded into the executable when it is built.
#include <span>
#include <string_view>

namespace vk::bridge {

struct Asset {
  std::string_view path;  // the URL path it is served at; index.html is "/"
  std::string_view data;
};

// Defined by the source that the page's build generates.
std::span<const Asset> EmbeddedAssets();

// The Content-Type of a served file, by its extension.
std::string_view ContentType(std::string_view path);

}  // namespace vk::bridge
