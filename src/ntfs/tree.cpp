// The folder tree of a table read whole: each folder's live names in byte order.
#include <algorithm>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "ntfs/ntfs_internal.h"
#include "ntfs/table_internal.h"

namespace vk::ntfs {
namespace {

constexpr std::uint64_t kNamesPerThread = 1024;

// Sorts the names of the folders [first, last), each in its range. Names
// sort by their first eight bytes as one number, and only on a tie by the
// whole name: the same byte order, without a string compare per step.
void SortFolders(Table& t, std::size_t first, std::size_t last) {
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
  for (std::size_t d = first; d < last; ++d) {
    auto [node, begin, end] = t.folders[d];
    keyed.clear();
    for (std::uint32_t k = begin; k < end; ++k) keyed.push_back({prefix_of(t.children[k]), t.children[k]});
    std::sort(keyed.begin(), keyed.end(), by_name);
    for (std::uint32_t k = begin; k < end; ++k) t.children[k] = keyed[k - begin].link;
  }
}

}  // namespace

// NTFS gives a folder one name, so only a damaged table names one twice or
// makes one its own ancestor.
void BuildTree(Table& t, unsigned threads) {
  std::size_t n = t.nodes.Size();
  // The live names grouped by folder, each group in the order of the links:
  // once filled, ends[p] is where folder p's group ends, and it begins where
  // the one before ends.
  std::vector<std::uint32_t> ends(n + 1, 0);
  for (const auto& l : t.links.Span())
    if (l.record != kDead) ++ends[l.parent + 1];
  for (std::size_t i = 1; i <= n; ++i) ends[i] += ends[i - 1];
  t.children.Reserve(ends[n]);
  t.children.Extend(ends[n]);
  for (std::uint32_t i = 0; i < t.links.Size(); ++i)
    if (t.links[i].record != kDead) t.children[ends[t.links[i].parent]++] = i;

  // From the root, folder by folder: a folder met again is cut there, and
  // its group closes over the gap.
  std::vector<bool> seen(n, false);
  t.folders.assign(1, {kRootRecord});
  seen[kRootRecord] = true;
  for (std::size_t q = 0; q < t.folders.size(); ++q) {
    std::uint32_t dir = t.folders[q].node;
    std::uint32_t begin = dir == 0 ? 0 : ends[dir - 1], end = begin;
    for (std::uint32_t k = begin; k < ends[dir]; ++k) {
      std::uint32_t li = t.children[k];
      std::uint32_t rec = t.links[li].record;
      Node& child = t.nodes[rec];
      if ((child.flags & kDir) && !(child.flags & kLink)) {
        if (seen[rec]) {
          ++t.skipped;
          t.links[li].record = kDead;
          continue;
        }
        seen[rec] = true;
        t.folders.push_back({rec});
      }
      if (child.links < 0xFFFF) ++child.links;
      t.children[end++] = li;
    }
    t.folders[q].begin = begin;
    t.folders[q].end = end;
  }
  t.nodes[kRootRecord].links = 1;

  // Each folder sorts alone: the folders are shared out by their names,
  // enough of them to each thread to be worth its start.
  std::uint64_t total = 0;
  for (const auto& f : t.folders) total += f.end - f.begin;
  threads = static_cast<unsigned>(std::clamp<std::uint64_t>(total / kNamesPerThread, 1, std::max(threads, 1u)));
  std::vector<std::size_t> cuts{0};
  std::uint64_t so_far = 0;
  for (std::size_t d = 0; d < t.folders.size() && cuts.size() < threads; ++d) {
    so_far += t.folders[d].end - t.folders[d].begin;
    if (so_far * threads >= total * cuts.size()) cuts.push_back(d + 1);
  }
  cuts.push_back(t.folders.size());
  std::vector<std::exception_ptr> failed(cuts.size() - 1);
  auto sort_part = [&](std::size_t k) {
    try {
      SortFolders(t, cuts[k], cuts[k + 1]);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    std::size_t started = 0;  // parts handed to a thread; the rest are sorted on this one
    try {
      for (std::size_t k = 1; k + 1 < cuts.size(); ++k) {
        helpers.emplace_back(sort_part, k);
        started = k;
      }
    } catch (const std::system_error&) {
    }
    sort_part(0);
    for (std::size_t k = started + 1; k + 1 < cuts.size(); ++k) sort_part(k);
  }
  for (const auto& e : failed)
    if (e) std::rethrow_exception(e);
  std::sort(t.folders.begin(), t.folders.end(), [](const Folder& a, const Folder& b) { return a.node < b.node; });
}

}  // namespace vk::ntfs
