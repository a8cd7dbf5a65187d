#include "bridge/assets.h"

namespace vk::bridge {

std::string_view content_type(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"},             {".json", "application/json"},
  };
  if (path == "/") return kinds[0].type;
  for (const auto& k : kinds)
    if (path.ends_with(k.ext)) return k.type;
  return "application/octet-stream";
}

}  // namespace vk::bridge
