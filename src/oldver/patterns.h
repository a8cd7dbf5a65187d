#pragma once
// The regular expressions of old-version detection and the MSI switch, compiled once.
#include <regex>

namespace vk::oldver {

struct Patterns {
  std::regex parens{R"(\([^)]*\))"};
  std::regex version{R"(\bv?\d+(\.\d+)*[a-z]?\b)"};
  std::regex separators{R"([^a-z0-9+#]+)"};
  std::regex digits{R"(\d+)"};
  std::regex msi{R"(^(\s*"?(?:[^"\s]*\\)?msiexec(?:\.exe)?"?\s+)/i(\s*\{))", std::regex::icase};
};

inline const Patterns& patterns() {
  static const Patterns p;
  return p;
}

}  // namespace vk::oldver
