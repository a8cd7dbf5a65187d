// Two snapshots of one folder side by side: their folders are matched by
// name from the top down, each folder's sub-folders merged in name order, so
// the comparison is one pass over both.
#include <algorithm>
#include <span>

#include "base/text.h"
#include "snapshots/snapshots.h"

namespace vk::snapshots {
namespace {

// Each folder's sub-folders, in byte order of names.
struct Children {
  std::vector<std::uint32_t> first;  // where a folder's list starts in `all`
  std::vector<std::uint32_t> all;

  explicit Children(const std::vector<Folder>& folders) : first(folders.size() + 1, 0), all(folders.size()) {
    for (std::size_t i = 1; i < folders.size(); ++i) ++first[folders[i].parent + 1];
    for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<std::uint32_t> at(first.begin(), first.end() - 1);
    for (std::uint32_t i = 1; i < folders.size(); ++i) all[at[folders[i].parent]++] = i;
    for (std::size_t i = 0; i < folders.size(); ++i)
      std::sort(all.begin() + first[i], all.begin() + first[i + 1],
                [&](std::uint32_t a, std::uint32_t b) { return folders[a].name < folders[b].name; });
  }
  std::span<const std::uint32_t> Of(std::uint32_t i) const {
    return {all.data() + first[i], all.data() + first[i + 1]};
  }
};

std::int64_t Delta(std::uint64_t before, std::uint64_t after) {
  return static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
}

std::string Below(const std::string& dir, const std::string& name) {
  std::string p = dir;
  JoinName(p, name);
  return p;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Grew:
      return "grew";
    case Kind::Shrank:
      return "shrank";
    case Kind::New:
      return "new";
    case Kind::Gone:
      return "gone";
  }
  return "";
}

}  // namespace

std::vector<Change> Diff(const Snapshot& older, const Snapshot& newer) {
  const auto& a = older.folders;
  const auto& b = newer.folders;
  const Children ca(a), cb(b);
  std::vector<Change> out;
  // A folder of one side only, with everything below it, each before what it holds.
  auto one_side = [&](const std::vector<Folder>& side, const Children& children, std::uint32_t top, std::string path,
                      bool is_new) {
    std::vector<std::pair<std::uint32_t, std::string>> todo;
    todo.emplace_back(top, std::move(path));
    while (!todo.empty()) {
      auto [i, at] = std::move(todo.back());
      todo.pop_back();
      const std::uint64_t size = side[i].size;
      if (size == 0) continue;  // nor anything below it, then
      const auto kids = children.Of(i);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.emplace_back(*it, Below(at, side[*it].name));
      out.push_back({std::move(at), is_new ? 0 : size, is_new ? size : 0,
                     is_new ? static_cast<std::int64_t>(size) : -static_cast<std::int64_t>(size),
                     is_new ? Kind::New : Kind::Gone});
    }
  };
  struct Pair {
    std::uint32_t a, b;
    std::string path;
  };
  std::vector<Pair> todo{{0, 0, older.path}};
  for (bool top = true; !todo.empty(); top = false) {
    Pair p = std::move(todo.back());
    todo.pop_back();
    // The snapshots' folder itself is the comparison's total, not one of its changes.
    if (const std::int64_t change = Delta(a[p.a].size, b[p.b].size); change != 0 && !top)
      out.push_back({p.path, a[p.a].size, b[p.b].size, change, change < 0 ? Kind::Shrank : Kind::Grew});
    // A sub-folder on one side only is new or gone, unless the other side
    // folded folders into this one: then it may be among them.
    const std::size_t pushed = todo.size();
    auto xa = ca.Of(p.a), xb = cb.Of(p.b);
    std::size_t i = 0, j = 0;
    while (i < xa.size() || j < xb.size()) {
      const int order = i == xa.size() ? 1 : j == xb.size() ? -1 : a[xa[i]].name.compare(b[xb[j]].name);
      if (order < 0) {
        const std::uint32_t gone = xa[i++];
        if (!b[p.b].folded) one_side(a, ca, gone, Below(p.path, a[gone].name), false);
      } else if (order > 0) {
        const std::uint32_t added = xb[j++];
        if (!a[p.a].folded) one_side(b, cb, added, Below(p.path, b[added].name), true);
      } else {
        todo.push_back({xa[i], xb[j], Below(p.path, a[xa[i]].name)});
        ++i;
        ++j;
      }
    }
    // So that they come off the stack in name order.
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(pushed), todo.end());
  }
  return out;
}

Result<Comparison> Compare(const Snapshot& x, const Snapshot& y) {
  if (x.path != y.path)
    return Fail(Strf("those snapshots are of two folders, %s and %s", x.path.c_str(), y.path.c_str()));
  const bool in_order = x.taken.UnixNanos() <= y.taken.UnixNanos();
  const Snapshot& older = in_order ? x : y;
  const Snapshot& newer = in_order ? y : x;
  Comparison c;
  c.path = older.path;
  c.from = older.taken;
  c.to = newer.taken;
  c.from_id = older.id;
  c.to_id = newer.id;
  c.total_change = Delta(older.folders.front().size, newer.folders.front().size);
  c.changes = Diff(older, newer);
  auto larger = [](const Change& l, const Change& r) {
    const std::uint64_t al = l.change < 0 ? -static_cast<std::uint64_t>(l.change) : l.change;
    const std::uint64_t ar = r.change < 0 ? -static_cast<std::uint64_t>(r.change) : r.change;
    return al != ar ? al > ar : l.path < r.path;
  };
  if (c.changes.size() > kMaxChanges) {
    const auto cut = c.changes.begin() + kMaxChanges;
    std::partial_sort(c.changes.begin(), cut, c.changes.end(), larger);
    c.omitted = static_cast<std::int64_t>(c.changes.size() - kMaxChanges);
    c.changes.erase(cut, c.changes.end());
  } else {
    std::sort(c.changes.begin(), c.changes.end(), larger);
  }
  return c;
}

Json ToJson(const Change& ch) {
  return Json{{"path", ch.path},
              {"before", ch.before},
              {"after", ch.after},
              {"change", ch.change},
              {"kind", KindName(ch.kind)}};
}

Json ToJson(const Comparison& c) {
  return Json{{"path", c.path},
              {"from", FormatRfc3339(c.from)},
              {"to", FormatRfc3339(c.to)},
              {"totalChange", c.total_change},
              {"changes", ListOrNull(c.changes)},
              {"fromId", c.from_id},
              {"toId", c.to_id},
              {"omitted", c.omitted}};
}

}  // namespace vk::snapshots
