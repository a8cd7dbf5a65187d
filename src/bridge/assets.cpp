#include "bridge/assets.h"

namespace vk::bridge {

std::string_view ContentType(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kInds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
  };
  if (path == "/") return kInds[0].type;
  for (const auto& k : kInds)
    if (path.ends_with(k.ext)) return k.type;
  return "application/octet-stream";
}

}  // namespace vk::bridge
