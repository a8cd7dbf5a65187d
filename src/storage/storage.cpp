#include "storage/storage.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/paths.h"

namespace vk::storage {

Json ToJson(const Entry& e) {
  return Json{{"name", e.name},   {"path", e.path},    {"size", e.size},
              {"files", e.files}, {"isDir", e.is_dir}, {"hint", e.hint}};
}

Json ToJson(const Analysis& r) {
  return Json{{"path", r.path},
              {"total", r.total},
              {"entries", ListOrNull(r.entries)},
              {"partial", r.partial},
              {"skipped", r.skipped}};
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

Measure MeasureFolder(Files& files, const Deadline& deadline, const std::string& path) {
  Measure m;
  if (deadline.Passed()) return m;
  auto root = files.Lstat(path);
  if (!root) {
    m.skipped = 1;
    return m;
  }
  if (IsLink(*root)) return m;
  if (!root->dir) {
    m.bytes = root->size;
    m.files = 1;
    return m;
  }
  auto listed = files.Walk(path, WalkOrder::Any, [&](const std::string&, const FileInfo& e, const Error* err) {
    if (deadline.Passed()) return WalkStep::Stop;
    if (err) {
      ++m.skipped;
    } else if (!IsLink(e) && !e.dir) {
      m.bytes += e.size;
      ++m.files;
    }
    return WalkStep::Continue;
  });
  if (!listed && !deadline.Passed()) ++m.skipped;
  return m;
}

Size SizeOf(Files& files, const std::string& path, std::chrono::nanoseconds limit, const Ticker& now) {
  Deadline deadline{now() + limit, &now};
  Measure m = MeasureFolder(files, deadline, path);
  return Size{m.bytes, !deadline.Passed()};
}

vk::Result<Analysis> Analyze(Files& files, const std::string& path, const Ticker& now) {
  std::string folder = TRY(ChosenFolder(files, path));
  auto children = TRY(files.List(folder));
  Deadline deadline{now() + kTimeLimit, &now};

  Analysis r;
  r.path = folder;
  std::vector<std::size_t> folders;  // entries still to be measured
  for (const auto& c : children) {
    if (IsLink(c)) continue;
    Entry e;
    e.name = c.name;
    e.path = path::Join({folder, c.name});
    e.is_dir = c.dir;
    e.hint = Describe(e.path);
    if (c.dir) {
      folders.push_back(r.entries.size());
    } else {
      e.size = c.size;
      e.files = 1;
    }
    r.entries.push_back(std::move(e));
  }

  // A fixed set of workers takes the folders in turn, so at most
  // kMaxMeasurements run at once and no thread is started per folder.
  std::mutex mu;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < folders.size();) {
      Entry& e = r.entries[folders[i]];
      Measure m = MeasureFolder(files, deadline, e.path);
      std::lock_guard lock(mu);
      e.size = m.bytes;
      e.files = m.files;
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

  r.partial = deadline.Passed();
  for (const auto& e : r.entries) r.total += e.size;
  std::stable_sort(r.entries.begin(), r.entries.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
  return r;
}

}  // namespace vk::storage
