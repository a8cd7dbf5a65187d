#include "storage/storage.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/paths.h"

namespace vk::storage {

json to_json(const Entry& e) {
  return json{{"name", e.name}, {"path", e.path}, {"size", e.size}, {"files", e.files}, {"isDir", e.is_dir}, {"hint", e.hint}};
}

json to_json(const Result& r) {
  json entries = nullptr;
  if (!r.entries.empty()) {
    entries = json::array();
    for (const auto& e : r.entries) entries.push_back(to_json(e));
  }
  return json{{"path", r.path}, {"total", r.total}, {"entries", std::move(entries)}, {"partial", r.partial}, {"skipped", r.skipped}};
}

const Ticker& steady() {
  static const Ticker t = [] { return std::chrono::steady_clock::now(); };
  return t;
}

bool isLink(const FileInfo& info) { return info.link; }

vk::Result<std::string> chosen_folder(Files& files, const std::string& path) {
  std::string clean = path::clean(path);
  if (!path::is_abs(clean)) return fail("choose a full folder path");
  auto info = files.stat(clean);
  if (!info || !info->dir) return fail("that folder isn't available");
  return clean;
}

Measure measure(Files& files, const Deadline& deadline, const std::string& path) {
  Measure m;
  if (deadline.passed()) return m;
  auto root = files.lstat(path);
  if (!root) {
    m.skipped = 1;
    return m;
  }
  if (isLink(*root)) return m;
  if (!root->dir) {
    m.bytes = root->size;
    m.files = 1;
    return m;
  }
  auto listed = files.walk(path, WalkOrder::Any, [&](const std::string&, const FileInfo& e, const Error* err) {
    if (deadline.passed()) return WalkStep::Stop;
    if (err) {
      ++m.skipped;
    } else if (!isLink(e) && !e.dir) {
      m.bytes += e.size;
      ++m.files;
    }
    return WalkStep::Continue;
  });
  if (!listed && !deadline.passed()) ++m.skipped;
  return m;
}

Size SizeOf(Files& files, const std::string& path, std::chrono::nanoseconds limit, const Ticker& now) {
  Deadline deadline{now() + limit, &now};
  Measure m = measure(files, deadline, path);
  return Size{m.bytes, !deadline.passed()};
}

vk::Result<Result> Analyze(Files& files, const std::string& path, const Ticker& now) {
  std::string folder = TRY(chosen_folder(files, path));
  auto children = TRY(files.list(folder));
  Deadline deadline{now() + kTimeLimit, &now};

  Result r;
  r.path = folder;
  std::vector<std::size_t> folders;  // entries still to be measured
  for (const auto& c : children) {
    if (isLink(c)) continue;
    Entry e;
    e.name = c.name;
    e.path = path::join({folder, c.name});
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
      Measure m = measure(files, deadline, e.path);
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

  r.partial = deadline.passed();
  for (const auto& e : r.entries) r.total += e.size;
  std::stable_sort(r.entries.begin(), r.entries.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
  return r;
}

}  // namespace vk::storage
