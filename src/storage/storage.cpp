#include "storage/storage.h"

#include <algorithm>
#include <mutex>

#include "base/paths.h"
#include "storage/pieces.h"

namespace vk::storage {

Json ToJson(const Entry& e) {
  return Json{{"name", e.name},    {"path", e.path}, {"size", e.size},           {"files", e.files},
              {"isDir", e.is_dir}, {"hint", e.hint}, {"allocated", e.allocated}, {"cloud", e.cloud}};
}

Json ToJson(const Analysis& r) {
  return Json{{"path", r.path},       {"total", r.total},     {"entries", ListOrNull(r.entries)},
              {"partial", r.partial}, {"skipped", r.skipped}, {"allocated", r.allocated},
              {"cloud", r.cloud}};
}

Json ToJson(const Largest& l) {
  // The page reads an empty list here, not null.
  Json files = Json::array();
  for (const auto& e : l.files) files.push_back(ToJson(e));
  return Json{{"files", std::move(files)}, {"partial", l.partial}};
}

const Ticker& Steady() {
  static const Ticker kT = [] { return std::chrono::steady_clock::now(); };
  return kT;
}

bool IsLink(const FileInfo& info) { return info.link; }

vk::Result<std::string> ChosenFolder(Files& files, const std::string& path) {
  std::string clean = path::Clean(path);
  if (!path::IsAbs(clean)) return Fail("choose a full folder path");
  auto info = files.Stat(clean);
  if (!info || !info->dir) return Fail("that folder isn't available");
  return clean;
}

void Add(Entry& e, const Amount& a) {
  e.size += static_cast<std::uint64_t>(a.size);
  e.allocated += static_cast<std::uint64_t>(a.allocated);
  e.cloud += static_cast<std::uint64_t>(a.cloud);
  e.files += a.files;
}

void AddSkipped(Analysis& a, std::int64_t skipped) {
  a.skipped += skipped;
  a.partial = a.partial || skipped > 0;
}
void AddSkipped(Largest& l, std::int64_t skipped) { l.partial = l.partial || skipped > 0; }
void AddSkipped(Tree& t, std::int64_t skipped) {
  t.skipped += skipped;
  t.partial = t.partial || skipped > 0;
}

Measure MeasureFolder(Files& files, const Deadline& deadline, const std::string& path, Ledger<Anywhere>& ledger,
                      std::uint32_t walk, Pieces* pieces) {
  Measure m;
  if (deadline.Passed()) return m;
  auto root = files.Lstat(path);
  if (!root) {
    m.skipped = 1;
    return m;
  }
  if (IsLink(*root)) return m;
  if (!root->dir) {
    if (!MayShare(*root) || ledger.Meet(*root, Place{walk, 0}, {}, [&] { return path; })) m.counted = AmountOf(*root);
    return m;
  }
  std::uint64_t seq = 0;
  auto listed = files.Walk(path, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (deadline.Passed()) return WalkStep::Stop;
    ++seq;
    if (err) {
      ++m.skipped;
    } else if (e.dir) {
      if (pieces && !IsLink(e) && pieces->HandOff(walk, seq, dir, e.name)) return WalkStep::SkipDir;
    } else if (!IsLink(e)) {
      if (!MayShare(e) || ledger.Meet(e, Place{walk, seq}, {}, [&] {
            std::string p = dir;
            JoinName(p, e.name);
            return p;
          }))
        m.counted += AmountOf(e);
    }
    return WalkStep::Continue;
  });
  if (!listed && !deadline.Passed()) ++m.skipped;
  return m;
}

Size SizeOf(Files& files, const std::string& path, std::chrono::nanoseconds limit, const Ticker& now,
            Ledger<Anywhere>& ledger, std::uint32_t top) {
  Deadline deadline{now() + limit, &now};
  Measure m = MeasureFolder(files, deadline, path, ledger, top);
  return Size{static_cast<std::uint64_t>(m.counted.size), !deadline.Passed()};
}

Size SizeOf(Files& files, const std::string& path, std::chrono::nanoseconds limit, const Ticker& now) {
  Ledger<Anywhere> ledger(files);
  Size s = SizeOf(files, path, limit, now, ledger, 0);
  for (const auto& fix : ledger.Fixes()) s.bytes += static_cast<std::uint64_t>(fix.delta.size);
  return s;
}

vk::Result<Analysis> Analyze(Files& files, const std::string& path, const Ticker& now, Split split) {
  std::string folder = TRY(ChosenFolder(files, path));
  auto children = TRY(files.List(folder));
  Deadline deadline{now() + kTimeLimit, &now};

  // Each entry is a walk of its own, numbered in name order: a file of
  // several names counts under the entry that holds its first name.
  Analysis r;
  r.path = folder;
  Ledger<Anywhere> ledger(files);
  std::vector<std::uint32_t> top_of;                 // the child number of each entry
  std::vector<std::string> walked(children.size());  // the path of each child to be measured
  for (std::uint32_t top = 0; top < children.size(); ++top) {
    const FileInfo& c = children[top];
    if (IsLink(c)) continue;
    Entry e;
    e.name = c.name;
    e.path = path::Join({folder, c.name});
    e.is_dir = c.dir;
    e.hint = Describe(e.path);
    if (c.dir) {
      walked[top] = e.path;
    } else if (!MayShare(c) || ledger.Meet(c, Place{top, 0}, {}, [&] { return e.path; })) {
      Add(e, AmountOf(c));
    }
    top_of.push_back(top);
    r.entries.push_back(std::move(e));
  }

  // A fixed set of workers takes the folders in turn, and the folders below
  // them that a walk hands to a worker waiting, so at most kMaxMeasurements
  // walks run at once and no thread is started per folder.
  const auto entry_of = [&](std::uint32_t top) {
    return static_cast<std::size_t>(std::lower_bound(top_of.begin(), top_of.end(), top) - top_of.begin());
  };
  Pieces pieces(std::move(walked), split);
  std::mutex mu;
  pieces.Run(kMaxMeasurements, [&](const Pieces::Job& job) {
    Measure m = MeasureFolder(files, deadline, job.path, ledger, job.piece, &pieces);
    std::lock_guard lock(mu);
    Add(r.entries[entry_of(job.top)], m.counted);
    r.skipped += m.skipped;
  });
  for (const auto& fix : ledger.Fixes([&](const Place&a, const Place&b) { return pieces.Before(a, b); })) {
    const std::uint32_t top = pieces.TopOf(fix.at.walk);
    if (const std::size_t at = entry_of(top); at < top_of.size() && top_of[at] == top) Add(r.entries[at], fix.delta);
  }

  r.partial = deadline.Passed();
  for (const auto& e : r.entries) {
    r.total += e.size;
    r.allocated += e.allocated;
    r.cloud += e.cloud;
  }
  std::stable_sort(r.entries.begin(), r.entries.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
  return r;
}

}  // namespace vk::storage
