// The folder tree of a table read whole: each folder's live names in byte order.
#include <algorithm>
#include <string_view>
#include <vector>

#include "ntfs/ntfs_internal.h"
#include "ntfs/table_internal.h"

namespace vk::ntfs {

// NTFS gives a folder one name, so only a damaged table names one twice or
// makes one its own ancestor.
void BuildTree(Table& t) {
  std::size_t n = t.nodes.size();
  std::vector<std::uint32_t> count(n + 1, 0);
  for (const auto& l : t.links)
    if (l.record != kDead) ++count[l.parent + 1];
  for (std::size_t i = 1; i <= n; ++i) count[i] += count[i - 1];
  std::vector<std::uint32_t> grouped(count[n]);
  {
    std::vector<std::uint32_t> next(count.begin(), count.end() - 1);
    for (std::uint32_t i = 0; i < t.links.size(); ++i)
      if (t.links[i].record != kDead) grouped[next[t.links[i].parent]++] = i;
  }
  // Names sort by their first eight bytes as one number, and only on a tie
  // by the whole name: the same byte order, without a string compare per step.
  struct Keyed {
    std::uint64_t prefix;
    std::uint32_t link;
  };
  auto prefix_of = [&](std::uint32_t li) {
    std::string_view name = t.NameOf(t.links[li]);
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < 8; ++i) k = (k << 8) | (i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0u);
    return k;
  };
  auto by_name = [&](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return t.NameOf(t.links[a.link]) < t.NameOf(t.links[b.link]);
  };
  std::vector<Keyed> keyed;

  std::vector<bool> seen(n, false);
  std::vector<std::uint32_t> queue{kRootRecord};
  seen[kRootRecord] = true;
  t.ranges.assign(n, {0, 0});  // a node never reached answers no names
  t.children.clear();
  t.children.reserve(grouped.size());
  for (std::size_t q = 0; q < queue.size(); ++q) {
    std::uint32_t dir = queue[q];
    auto begin = static_cast<std::uint32_t>(t.children.size());
    for (std::uint32_t k = count[dir]; k < count[dir + 1]; ++k) {
      std::uint32_t li = grouped[k];
      std::uint32_t rec = t.links[li].record;
      const Node& child = t.nodes[rec];
      if ((child.flags & kDir) && !(child.flags & kLink)) {
        if (seen[rec]) {
          ++t.skipped;
          t.links[li].record = kDead;
          continue;
        }
        seen[rec] = true;
        queue.push_back(rec);
      }
      t.children.push_back(li);
    }
    auto end = static_cast<std::uint32_t>(t.children.size());
    keyed.clear();
    for (std::uint32_t k = begin; k < end; ++k) keyed.push_back({prefix_of(t.children[k]), t.children[k]});
    std::sort(keyed.begin(), keyed.end(), by_name);
    for (std::uint32_t k = begin; k < end; ++k) t.children[k] = keyed[k - begin].link;
    t.ranges[dir] = {begin, end};
  }
  for (std::uint32_t li : t.children) {
    auto& links = t.nodes[t.links[li].record].links;
    if (links < 0xFFFF) ++links;
  }
  t.nodes[kRootRecord].links = 1;
}
}  // namespace vk::ntfs
