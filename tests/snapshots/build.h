#pragma once
// Snapshots written out by hand: each folder by its path below the snapshot's
// folder ("a/b"), with the figures of the files directly in it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "snapshots/snapshots.h"

namespace vk::test {

// A folder of this system to take snapshots of, on paper.
inline std::string PaperFolder() { return path::kSeparator == '\\' ? "D:\\data" : "/data"; }

// One folder and what its own files add.
struct Row {
  std::string rel;  // "" for the snapshot's folder itself
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::int64_t files = 0;
  bool folded = false;
};

// The snapshot of `rows` (parents left out are made, empty), in the order of
// a walk in name order, each folder's figures the sum of everything below it.
inline snapshots::Snapshot Build(const std::vector<Row>& rows, std::int64_t taken_seconds = 1'700'000'000,
                                 bool automatic = false, std::string path = PaperFolder()) {
  std::map<std::vector<std::string>, Row> by_parts{{{}, Row{}}};
  for (const Row& r : rows) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < r.rel.size();) {
      std::size_t end = r.rel.find('/', at);
      if (end == std::string::npos) end = r.rel.size();
      parts.emplace_back(r.rel.substr(at, end - at));
      at = end + 1;
      by_parts.try_emplace(parts);
    }
    by_parts[parts] = r;
  }
  snapshots::Snapshot s;
  s.path = std::move(path);
  s.taken = Time::FromUnixNanos(taken_seconds * 1'000'000'000);
  s.automatic = automatic;
  std::map<std::vector<std::string>, std::uint32_t> index;
  for (const auto& [parts, r] : by_parts) {
    std::uint32_t parent = 0;
    if (!parts.empty()) parent = index.at(std::vector<std::string>(parts.begin(), parts.end() - 1));
    index[parts] = static_cast<std::uint32_t>(s.folders.size());
    s.folders.push_back({parts.empty() ? "" : parts.back(), parent, r.size, r.allocated, r.files, r.folded});
  }
  // Totals, children after their parents.
  for (std::size_t i = s.folders.size(); i-- > 1;) {
    snapshots::Folder& p = s.folders[s.folders[i].parent];
    p.size += s.folders[i].size;
    p.allocated += s.folders[i].allocated;
    p.files += s.folders[i].files;
  }
  return s;
}

// A folder's path below the snapshot's folder, with "/".
inline std::string RelOf(const snapshots::Snapshot& s, std::uint32_t i) {
  std::string rel;
  for (; i != 0; i = s.folders[i].parent) rel = s.folders[i].name + (rel.empty() ? "" : "/" + rel);
  return rel;
}

// Each folder as "rel size allocated files", with "+" where it is folded.
inline std::vector<std::string> Lines(const snapshots::Snapshot& s) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < s.folders.size(); ++i) {
    const snapshots::Folder& f = s.folders[i];
    out.push_back(RelOf(s, i) + " " + std::to_string(f.size) + " " + std::to_string(f.allocated) + " " +
                  std::to_string(f.files) + (f.folded ? " +" : ""));
  }
  return out;
}

// The full path of a folder `rel` below the paper folder, as answers write it.
inline std::string Below(std::string_view rel) {
  return rel.empty() ? PaperFolder() : path::Join({PaperFolder(), path::FromSlash(rel)});
}

}  // namespace vk::test
