#include "cleanup/keep.h"

#include <algorithm>
#include <optional>

#include "base/paths.h"
#include "base/text.h"

namespace vk::cleanup {
namespace {

// Names and paths compare as the system's file names do.
std::string Fold(std::string_view s) {
#ifdef _WIN32
  return Lower(s);
#else
  return std::string(s);
#endif
}

std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

struct Split {
  std::string id;
  std::string pattern;
};

// An absolute path is a path, even with a drive's colon; anything else with a
// colon is a target and a pattern.
std::optional<Split> AsPattern(std::string_view entry) {
  if (path::IsAbs(entry)) return std::nullopt;
  std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return Split{std::string(entry.substr(0, colon)), std::string(entry.substr(colon + 1))};
}

}  // namespace

bool NameMatches(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one point to come back to after a `*`.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += std::min(SequenceLength(static_cast<unsigned char>(name[n])), name.size() - n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      resume += SequenceLength(static_cast<unsigned char>(name[resume]));
      n = std::min(resume, name.size());
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<std::string> CheckKeepEntry(std::string_view entry, const std::vector<std::string>& target_ids) {
  if (TrimSpace(entry).empty()) return Fail("a keep entry can't be empty");
  if (auto split = AsPattern(entry)) {
    if (std::find(target_ids.begin(), target_ids.end(), split->id) == target_ids.end())
      return Fail(Strf("unknown cleanup target %s", Quote(split->id).c_str()));
    if (split->id == "recycle-bin") return Fail(kRecycleBinKept);
    if (split->pattern.empty()) return Fail(Strf("the pattern after %s: is empty", split->id.c_str()));
    if (split->pattern.find_first_of("/\\") != std::string::npos)
      return Fail("a pattern matches file names, so it can't hold / or \\");
    return std::string(entry);
  }
  if (!path::IsAbs(entry)) return Fail(Strf("a kept path must be absolute: %s", Quote(entry).c_str()));
  std::string cleaned = path::Clean(entry);
  if (path::Dir(cleaned) == cleaned) return Fail("a whole drive can't be kept; choose a folder or a file");
  return cleaned;
}

KeepRules ParseKeep(const std::vector<std::string>& entries) {
  KeepRules rules;
  for (const auto& entry : entries) {
    if (entry.empty()) continue;
    if (auto split = AsPattern(entry)) {
      if (!split->pattern.empty() && split->pattern.find_first_of("/\\") == std::string::npos)
        rules.patterns.emplace_back(split->id, Fold(split->pattern));
    } else if (path::IsAbs(entry)) {
      rules.paths.push_back(Fold(path::Clean(entry)));
    }
  }
  return rules;
}

bool KeptPath(const KeepRules& rules, std::string_view p) {
  if (rules.paths.empty()) return false;
  std::string folded = Fold(path::Clean(p));
  for (const auto& kept : rules.paths) {
    if (folded.size() < kept.size() || folded.compare(0, kept.size(), kept) != 0) continue;
    if (folded.size() == kept.size() || path::IsSeparator(folded[kept.size()]) || path::IsSeparator(kept.back()))
      return true;
  }
  return false;
}

bool KeptName(const KeepRules& rules, std::string_view target_id, std::string_view name) {
  if (rules.patterns.empty()) return false;
  std::string folded;
  for (const auto& [id, pattern] : rules.patterns) {
    if (id != target_id) continue;
    if (folded.empty()) folded = Fold(name);
    if (NameMatches(pattern, folded)) return true;
  }
  return false;
}

}  // namespace vk::cleanup
