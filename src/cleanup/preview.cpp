// What a clean of one target would delete, file by file, largest first: the
// same walk and rules as the scan, keeping only the top of the list.
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"

#include <algorithm>
#include <iterator>

#include "base/paths.h"
#include "base/text.h"
#include "base/time.h"
#include "platform/files.h"
#include "platform/recyclebin.h"

namespace vk::cleanup {

namespace {

// The best `room` files seen, by size and then path: the top of the list is
// kept while walking, never the whole of it.
struct TopFiles {
  std::size_t room = 0;
  std::vector<PreviewFile> heap;  // the one that goes first on top

  static bool Before(const PreviewFile& a, const PreviewFile& b) {
    return a.bytes != b.bytes ? a.bytes > b.bytes : a.path < b.path;
  }
  // Without the path, whether a file of that size could still get in.
  bool Wants(std::uint64_t bytes) const { return heap.size() < room || bytes >= heap.front().bytes; }
  void Add(PreviewFile f) {
    if (room == 0) return;
    if (heap.size() == room) {
      if (!Before(f, heap.front())) return;
      std::pop_heap(heap.begin(), heap.end(), Before);
      heap.back() = std::move(f);
    } else {
      heap.push_back(std::move(f));
    }
    std::push_heap(heap.begin(), heap.end(), Before);
  }
};

struct PreviewSink {
  const KeepRules* keep;
  std::string filter;  // folded
  Tally tally;
  TopFiles top;

  void File(const TreeJob& job, const std::string& folder, const FileInfo& e, bool kept, bool /*by_path*/) {
    if (!filter.empty() && Lower(e.name).find(filter) == std::string::npos) return;
    Take(job.target_id, path::Join({folder, e.name}), e, job.cutoff, kept);
  }
  void Take(std::string_view target_id, std::string path, const FileInfo& e, std::int64_t cutoff, bool kept) {
    Fate fate = Judge(*keep, target_id, path, e, cutoff, kept);
    if (fate == Fate::Leave) return;
    Count(tally, fate, e.size);
    if (top.Wants(e.size)) top.Add({std::move(path), e.size, e.mtime, fate == Fate::Keep});
  }
};

}  // namespace

Result<PreviewOptions> ParsePreviewOptions(const Json& j) {
  PreviewOptions o;
  if (j.is_null()) return o;
  if (!j.is_object()) return Fail("the options must be an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    const Json& v = it.value();
    if (it.key() == "offset" || it.key() == "limit") {
      if (!v.is_number_integer()) return Fail(Strf("option %s must be a whole number", it.key().c_str()));
      std::int64_t n = v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX ? INT64_MAX : v.get<std::int64_t>();
      (it.key() == "offset" ? o.offset : o.limit) = n;
    } else if (it.key() == "filter") {
      if (!v.is_string()) return Fail("option filter must be a text");
      o.filter = v.get<std::string>();
    } else {
      return Fail(Strf("unknown option %s", Quote(it.key()).c_str()));
    }
  }
  if (o.offset < 0) return Fail("option offset can't be negative");
  if (o.limit < 1 || o.limit > kMaxPreviewLimit)
    return Fail(Strf("option limit must be between 1 and %lld", static_cast<long long>(kMaxPreviewLimit)));
  return o;
}

Result<Preview> PreviewTarget(Context& ctx, std::string_view id, const PreviewOptions& options, bool elevated) {
  const std::vector<Target> targets = Targets(ctx);
  auto t = std::find_if(targets.begin(), targets.end(), [&](const Target& x) { return x.id == id; });
  if (t == targets.end()) return Fail(Strf("unknown cleanup target %s", Quote(id).c_str()));
  if (std::string why = Unavailable(*t, elevated); !why.empty()) return Fail(why);
  // Past the offset plus one page nothing is needed; a page further on walks again.
  const auto room = static_cast<std::size_t>(std::min<std::int64_t>(options.offset, INT32_MAX) + options.limit);
  const std::string filter = Lower(options.filter);
  auto finish = [&](std::vector<TopFiles> tops, const std::vector<Tally>& tallies) {
    Preview out{t->id};
    TopFiles all{room, {}};
    for (const auto& tally : tallies) {
      out.total_files += tally.count + tally.kept_count;
      out.total_bytes += tally.bytes + tally.kept_bytes;
      out.kept_files += tally.kept_count;
      out.kept_bytes += tally.kept_bytes;
    }
    for (auto& top : tops)
      for (auto& f : top.heap) all.Add(std::move(f));
    std::sort(all.heap.begin(), all.heap.end(), TopFiles::Before);
    out.offset = options.offset;
    if (static_cast<std::size_t>(options.offset) < all.heap.size())
      out.files.assign(std::make_move_iterator(all.heap.begin() + options.offset),
                       std::make_move_iterator(all.heap.end()));
    return out;
  };

  if (!t->roots) {
    // The Recycle Bin: its items where the system records them, each with the
    // place it was deleted from and when; it is emptied whole, so none is kept.
    std::vector<std::string> folders = ctx.bin ? ctx.bin->ItemFolders() : std::vector<std::string>{};
    if (folders.empty()) return Fail("the items of the " + t->name + " can't be listed on this system");
    TopFiles top{room, {}};
    Tally tally;
    for (auto& item : ReadRecycledItems(*ctx.sys.files, folders)) {
      if (!filter.empty() && Lower(path::Base(item.path)).find(filter) == std::string::npos) continue;
      Count(tally, Fate::Delete, item.bytes);
      if (top.Wants(item.bytes)) top.Add({std::move(item.path), item.bytes, item.deleted, false});
    }
    return finish({std::move(top)}, {tally});
  }

  WalkPlan plan = PlanWalk(ctx, *t);
  std::vector<TreeJob> jobs;
  jobs.reserve(plan.trees.size());
  for (auto& root : plan.trees) jobs.push_back({std::move(root), plan.cutoff, 0, t->id});
  std::vector<PreviewSink> sinks(kScanWorkers, PreviewSink{&ctx.keep, filter, {}, {room, {}}});
  for (const auto& [root, info] : plan.files)
    if (filter.empty() || Lower(info.name).find(filter) != std::string::npos)
      sinks[0].Take(t->id, root, info, plan.cutoff, false);
  ReadTrees(*ctx.sys.files, ctx.keep, jobs, sinks);
  std::vector<TopFiles> tops;
  std::vector<Tally> tallies;
  for (auto& sink : sinks) {
    tops.push_back(std::move(sink.top));
    tallies.push_back(sink.tally);
  }
  return finish(std::move(tops), tallies);
}

Json ToJson(const Preview& p) {
  Json files = Json::array();
  for (const auto& f : p.files)
    files.push_back({{"path", f.path}, {"bytes", f.bytes}, {"modified", FormatRfc3339(f.modified)}, {"kept", f.kept}});
  return Json{{"id", p.id},
              {"totalFiles", p.total_files},
              {"totalBytes", p.total_bytes},
              {"keptFiles", p.kept_files},
              {"keptBytes", p.kept_bytes},
              {"offset", p.offset},
              {"files", std::move(files)}};
}

}  // namespace vk::cleanup
