#include "storage/storage.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/paths.h"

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
                      std::uint32_t top) {
  Measure m;
  if (deadline.Passed()) return m;
  auto root = files.Lstat(path);
  if (!root) {
    m.skipped = 1;
    return m;
  }
  if (IsLink(*root)) return m;
  if (!root->dir) {
    if (!MayShare(*root) || ledger.Meet(*root, Place{top, 0}, {}, [&] { return path; })) m.counted = AmountOf(*root);
    return m;
  }
  std::uint64_t seq = 0;
  auto listed = files.Walk(path, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (deadline.Passed()) return WalkStep::Stop;
    ++seq;
    if (err) {
      ++m.skipped;
    } else if (!IsLink(e) && !e.dir) {
      if (!MayShare(e) || ledger.Meet(e, Place{top, seq}, {}, [&] {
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

vk::Result<Analysis> Analyze(Files& files, const std::string& path, const Ticker& now) {
  std::string folder = TRY(ChosenFolder(files, path));
  auto children = TRY(files.List(folder));
  Deadline deadline{now() + kTimeLimit, &now};

  // Each entry is a walk of its own, numbered in name order: a file of
  // several names counts under the entry that holds its first name.
  Analysis r;
  r.path = folder;
  Ledger<Anywhere> ledger(files);
  std::vector<std::uint32_t> top_of;  // the walk number of each entry
  std::vector<std::size_t> folders;   // entries still to be measured
  for (std::uint32_t top = 0; top < children.size(); ++top) {
    const FileInfo& c = children[top];
    if (IsLink(c)) continue;
    Entry e;
    e.name = c.name;
    e.path = path::Join({folder, c.name});
    e.is_dir = c.dir;
    e.hint = Describe(e.path);
    if (c.dir) {
      folders.push_back(r.entries.size());
    } else if (!MayShare(c) || ledger.Meet(c, Place{top, 0}, {}, [&] { return e.path; })) {
      Add(e, AmountOf(c));
    }
    top_of.push_back(top);
    r.entries.push_back(std::move(e));
  }

  // A fixed set of workers takes the folders in turn, so at most
  // kMaxMeasurements run at once and no thread is started per folder.
  std::mutex mu;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < folders.size();) {
      Entry& e = r.entries[folders[i]];
      Measure m = MeasureFolder(files, deadline, e.path, ledger, top_of[folders[i]]);
      std::lock_guard lock(mu);
      Add(e, m.counted);
      r.skipped += m.skipped;
    }
  };
  {
    std::vector<std::jthread> workers;
    std::size_t want = std::min<std::size_t>(kMaxMeasurements, folders.size());
    try {
      while (workers.size() < want) workers.emplace_back(work);
    } catch (const std::system_error&) {
      // Out of threads: the ones started, or this one, do all the work.
    }
    if (workers.empty()) work();
  }
  for (const auto& fix : ledger.Fixes()) {
    auto at = std::lower_bound(top_of.begin(), top_of.end(), fix.at.top);
    if (at != top_of.end() && *at == fix.at.top)
      Add(r.entries[static_cast<std::size_t>(at - top_of.begin())], fix.delta);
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
