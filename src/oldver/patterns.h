#pragma once
// The regular expressions of old-version detection and the MSI switch, compiled once.
#include <cstddef>
#include <regex>

namespace vk::oldver {

// std::regex recurses once per character it matches (a few hundred bytes of
// stack each), so a registry value of some thousands of characters would
// overflow a thread's stack. Longer texts are not matched at all.
inline constexpr std::size_t kMaxMatched = 1024;

struct Patterns {
  std::regex parens{R"(\([^)]*\))"};
  std::regex version{R"(\bv?\d+(\.\d+)*[a-z]?\b)"};
  std::regex separators{R"([^a-z0-9+#]+)"};
  std::regex digits{R"(\d+)"};
  std::regex msi{R"(^(\s*"?(?:[^"\s]*\\)?msiexec(?:\.exe)?"?\s+)/i(\s*\{))", std::regex::icase};
};

inline const Patterns& CompiledPatterns() {
  static const Patterns kP;
  return kP;
}

}  // namespace vk::oldver
