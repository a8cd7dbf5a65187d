// The search: one walk in name order gathers the files by size; a block at
// each end splits each size; a full hash splits what is still alike. Each
// phase reads only the files the one before left in a group, and a file is
// read in full at most once.
#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>

#include "duplicates/duplicates.h"
#include "duplicates/duplicates_internal.h"
#include "storage/ledger.h"

namespace vk::duplicates {
namespace {

// A file the walk kept, named by the first of its names in byte order.
struct Met {
  std::uint64_t size = 0;
  Time mtime;
  std::size_t name_at = 0;
  std::size_t name_length = 0;
  bool refresh = false;  // met under a second name, whose listing may hold stale figures
};

struct IdHash {
  std::size_t operator()(const FileId& id) const { return id.file * 0x9E3779B97F4A7C15ull ^ id.volume; }
};

// The files of a walk, their names in one buffer, since most never leave it.
struct Walked {
  std::string names;
  std::vector<Met> files;
  std::unordered_map<FileId, std::size_t, IdHash> ids;  // files that may have other names
  std::int64_t skipped = 0;

  std::string PathOf(const Met& m) const { return names.substr(m.name_at, m.name_length); }

  void Name(Met& m, const std::string& dir, std::string_view name) {
    m.name_at = names.size();
    names += dir;
    JoinName(names, name);
    m.name_length = names.size() - m.name_at;
  }

  // Keeps the file, or, for another name of a file already kept, the name
  // that comes first in byte order.
  void Add(const std::string& dir, const FileInfo& e) {
    if (storage::MayShare(e)) {
      auto [at, fresh] = ids.try_emplace(e.id, files.size());
      if (!fresh) {
        Met& m = files[at->second];
        std::string p = dir;
        JoinName(p, e.name);
        if (p < PathOf(m)) Name(m, dir, e.name);
        m.refresh = true;
        return;
      }
    }
    Met& m = files.emplace_back();
    m.size = e.size;
    m.mtime = e.mtime;
    Name(m, dir, e.name);
  }
};

Walked WalkFolder(Files& listing, const std::string& folder, const Searching& how, Reporter& report) {
  Walked w;
  Counts& counts = report.Tally();
  const Options& o = how.options;
  auto visit = [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (how.stop.stop_requested()) return WalkStep::Stop;
    if (err) {
      ++w.skipped;
      return WalkStep::Continue;
    }
    if (e.link || (e.hidden && !o.include_hidden)) return WalkStep::SkipDir;
    if (e.dir) {
      if (!how.excluded) return WalkStep::Continue;
      std::string p = dir;
      JoinName(p, e.name);
      return how.excluded->Is(p) ? WalkStep::SkipDir : WalkStep::Continue;
    }
    // A placeholder's bytes would be fetched from the cloud to be read.
    if (e.regular && !e.cloud && e.size > 0 && e.size >= o.min_size) {
      std::size_t before = w.files.size();
      w.Add(dir, e);
      if (w.files.size() > before) {
        ++counts.files_done;
        counts.bytes_done += e.size;
      }
    }
    report.Tick();
    return WalkStep::Continue;
  };
  if (!listing.Walk(folder, WalkOrder::Names, visit)) ++w.skipped;
  // The listing's figures of a file met under two names may be from before
  // it was last written through the other.
  for (Met& m : w.files) {
    if (!m.refresh) continue;
    auto own = listing.Figures(w.PathOf(m));
    m.size = own && own->regular ? own->size : 0;
    if (own) m.mtime = own->mtime;
  }
  return w;
}

// Sets of files, by index, that are alike so far.
using Sets = std::vector<std::vector<std::size_t>>;

Sets BySize(const Walked& w, std::uint64_t min_size) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < w.files.size(); ++i)
    if (w.files[i].size > 0 && w.files[i].size >= min_size) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return w.files[a].size < w.files[b].size; });
  Sets out;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j < order.size() && w.files[order[j]].size == w.files[order[i]].size) ++j;
    if (j - i >= 2)
      out.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  return out;
}

// Each set split by the files' keys; a file without one (unread) drops out.
Sets Split(const Sets& sets, const std::vector<std::optional<Digest>>& keys) {
  Sets out;
  for (const auto& set : sets) {
    std::vector<std::size_t> known;
    for (std::size_t i : set)
      if (keys[i]) known.push_back(i);
    std::stable_sort(known.begin(), known.end(), [&](std::size_t a, std::size_t b) { return *keys[a] < *keys[b]; });
    for (std::size_t i = 0; i < known.size();) {
      std::size_t j = i;
      while (j < known.size() && *keys[known[j]] == *keys[known[i]]) ++j;
      if (j - i >= 2)
        out.emplace_back(known.begin() + static_cast<std::ptrdiff_t>(i),
                         known.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return out;
}

// What one phase reads of a file into the worker's buffer; none when it
// cannot be read whole or the search stopped.
using Reading = std::function<std::optional<Digest>(FileReader&, std::uint64_t size, std::vector<char>& buffer,
                                                    std::atomic<std::uint64_t>& read)>;

std::optional<Digest> Ends(FileReader& f, std::uint64_t size, std::vector<char>& buf,
                           std::atomic<std::uint64_t>& read) {
  const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock));
  auto got = f.ReadAt(0, std::span(buf).first(head));
  if (!got || *got != head) return std::nullopt;
  std::size_t tail = 0;
  if (size > kBlock) {
    const std::uint64_t from = std::max<std::uint64_t>(kBlock, size - kBlock);
    tail = static_cast<std::size_t>(size - from);
    auto more = f.ReadAt(from, std::span(buf).subspan(head, tail));
    if (!more || *more != tail) return std::nullopt;
  }
  read += head + tail;
  return HashOf(std::span(buf).first(head + tail));
}

// The whole file in one pass of large reads; none when it is no longer of its size.
std::optional<Digest> Whole(FileReader& f, std::uint64_t size, std::vector<char>& buf, std::atomic<std::uint64_t>& read,
                            const std::stop_token& stop) {
  Hasher h;
  std::uint64_t at = 0;
  for (;;) {
    if (stop.stop_requested()) return std::nullopt;
    auto got = f.ReadAt(at, buf);
    if (!got) return std::nullopt;
    read += *got;
    at += *got;
    h.Add(std::span(buf).first(*got));
    if (*got < buf.size() || at > size) break;
  }
  if (at != size) return std::nullopt;
  return h.Done();
}

struct Phase {
  const Walked& walked;
  Files& reading;
  const Searching& how;
  Reporter& report;
  std::atomic<std::uint64_t>& read;
  std::atomic<std::int64_t>& skipped;

  // Every file of the sets read by `how_read` on the workers, then the sets split by what was read.
  Sets Run(std::string_view name, const Sets& sets, const Reading& how_read, bool whole) {
    std::vector<std::size_t> jobs;
    std::uint64_t bytes = 0;
    for (const auto& set : sets)
      for (std::size_t i : set) {
        jobs.push_back(i);
        const std::uint64_t size = walked.files[i].size;
        bytes += whole ? size : std::min<std::uint64_t>(size, 2 * kBlock);
      }
    if (jobs.empty() || how.stop.stop_requested()) return {};
    report.Phase(name, static_cast<std::int64_t>(jobs.size()), bytes);
    std::vector<std::optional<Digest>> keys(walked.files.size());
    RunJobs(jobs.size(), [&](std::size_t j, std::vector<char>& buffer) {
      if (how.stop.stop_requested()) return;
      const Met& m = walked.files[jobs[j]];
      auto file = reading.OpenRead(walked.PathOf(m));
      if (!file) {
        ++skipped;
        return;
      }
      keys[jobs[j]] = how_read(**file, m.size, buffer, read);
      ++report.Tally().files_done;
      report.Tally().bytes_done += whole ? m.size : std::min<std::uint64_t>(m.size, 2 * kBlock);
      report.Tick();
    });
    return Split(sets, keys);
  }
};

Group MakeGroup(const Walked& w, const std::vector<std::size_t>& set) {
  Group g;
  g.size = w.files[set.front()].size;
  g.wasted = g.size * (set.size() - 1);
  for (std::size_t i : set) g.files.push_back({w.PathOf(w.files[i]), w.files[i].mtime});
  std::sort(g.files.begin(), g.files.end(), [](const Copy& a, const Copy& b) { return a.path < b.path; });
  return g;
}

}  // namespace

namespace {

Result<Search> FindIn(Files& listing, Files& reading, const std::string& path, const Searching& how) {
  Search out;
  out.path = TRY(storage::ChosenFolder(listing, path));
  Reporter report(how.progress, *how.now);
  if (how.excluded && how.excluded->Holds(out.path)) {
    report.Done(0, 0);
    return out;
  }
  report.Phase("walking", 0, 0);
  const Walked walked = WalkFolder(listing, out.path, how, report);
  std::atomic<std::uint64_t> read{0};
  std::atomic<std::int64_t> skipped{walked.skipped};
  Phase phase{walked, reading, how, report, read, skipped};

  Sets alike = phase.Run("comparing", BySize(walked, how.options.min_size), Ends, false);
  // A file no larger than the two blocks was read whole by them.
  Sets settled, open;
  for (auto& set : alike) (walked.files[set.front()].size <= 2 * kBlock ? settled : open).push_back(std::move(set));
  auto whole = [&how](FileReader& f, std::uint64_t size, std::vector<char>& buf, std::atomic<std::uint64_t>& n) {
    return Whole(f, size, buf, n, how.stop);
  };
  for (auto& set : phase.Run("hashing", open, whole, true)) settled.push_back(std::move(set));

  for (const auto& set : settled) out.groups.push_back(MakeGroup(walked, set));
  std::sort(out.groups.begin(), out.groups.end(), [](const Group& a, const Group& b) {
    if (a.wasted != b.wasted) return a.wasted > b.wasted;
    return a.files.front().path < b.files.front().path;
  });
  for (const auto& g : out.groups) out.wasted_bytes += g.wasted;
  out.files_scanned = static_cast<std::int64_t>(walked.files.size());
  out.bytes_read = read;
  out.skipped = skipped;
  out.partial = how.stop.stop_requested();
  report.Done(out.files_scanned, out.bytes_read);
  return out;
}

}  // namespace

Result<Search> Find(Files& files, const std::string& path, const Searching& how) {
  return FindIn(files, files, path, how);
}

Result<Search> Find(storage::FilesChooser& chooser, const std::string& path, const Searching& how) {
  if (auto view = chooser.TableFor(path)) {
    if (auto found = FindIn(*view->files, chooser.Walker(), path, how)) {
      found->skipped += view->skipped;
      return found;
    }
  }
  return FindIn(chooser.Walker(), chooser.Walker(), path, how);
}

}  // namespace vk::duplicates
