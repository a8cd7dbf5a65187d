// A folder as a tree to a depth, with its bytes by file type and its old bytes,
// in one walk with the rules of the analysis: the folders directly inside are
// walked side by side, links are never followed, and what cannot be read is
// counted as skipped. A folder keeps only its largest children (its largest
// files as a bounded heap while walking), so memory grows with the number of
// folders within the depth, never with the number of files.
#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/paths.h"
#include "base/text.h"
#include "storage/storage.h"

namespace vk::storage {
namespace {

constexpr std::int64_t kYear = 365LL * 86'400'000'000'000;  // nanoseconds

// Larger first; of equal size, by name, so the answer never depends on the
// order the system lists a folder in.
bool Larger(const TreeNode& a, const TreeNode& b) { return a.size != b.size ? a.size > b.size : a.name < b.name; }

struct TypeTotal {
  std::uint64_t bytes = 0;
  std::int64_t files = 0;
};

// A folder within the depth while the walk fills it.
struct Building {
  std::string name;
  int depth = 0;
  std::uint64_t own_bytes = 0;  // files at any depth that no deeper folder of the tree holds
  std::int64_t own_files = 0;
  std::vector<Building*> folders;
  std::vector<TreeNode> top_files;  // a heap of the largest files directly inside, worst in front
  std::uint64_t rest_bytes = 0;     // files directly inside that fell out of the heap
  std::int64_t rest_files = 0;
};

// What one walker gathers; merged once every walker is done.
struct Gathered {
  std::map<std::string, TypeTotal> types;
  std::uint64_t old_bytes = 0;
  std::int64_t skipped = 0;
};

std::string TypeOf(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A name that only starts with a dot (".profile") has no extension.
  if (dot == std::string_view::npos || dot == 0) return "";
  return Lower(name.substr(dot));
}

void CountFile(Gathered& g, const FileInfo& f, std::int64_t old_before) {
  TypeTotal& t = g.types[TypeOf(f.name)];
  t.bytes += f.size;
  ++t.files;
  if (f.mtime.UnixNanos() < old_before) g.old_bytes += f.size;
}

void OfferFile(Building& b, const FileInfo& f) {
  TreeNode n{f.name, f.size, 1, false, false, {}};
  if (b.top_files.size() < kTreeChildren) {
    b.top_files.push_back(std::move(n));
    std::push_heap(b.top_files.begin(), b.top_files.end(), Larger);
    return;
  }
  // Whatever leaves the heap can never be among the folder's largest children.
  if (Larger(n, b.top_files.front())) {
    std::pop_heap(b.top_files.begin(), b.top_files.end(), Larger);
    std::swap(n, b.top_files.back());
    std::push_heap(b.top_files.begin(), b.top_files.end(), Larger);
  }
  b.rest_bytes += n.size;
  ++b.rest_files;
}

// Gives a folder's node its children: sizes summed upwards, then (above the
// depth) the largest children kept and the rest as one node, so the children
// always sum to the folder. `rest` is what already fell out while walking.
void Adopt(TreeNode& node, std::vector<TreeNode> children, TypeTotal rest, bool leaf) {
  for (const auto& c : children) {
    node.size += c.size;
    node.files += c.files;
  }
  node.size += rest.bytes;
  node.files += rest.files;
  if (leaf) return;  // at the depth: its size, not its contents
  std::sort(children.begin(), children.end(), Larger);
  TreeNode other{"", rest.bytes, rest.files, false, true, {}};
  bool cut = rest.files > 0;
  while (children.size() > kTreeChildren) {
    other.size += children.back().size;
    other.files += children.back().files;
    children.pop_back();
    cut = true;
  }
  node.children = std::move(children);
  if (cut) node.children.push_back(std::move(other));
}

TreeNode Finish(Building& b, int max_depth) {
  TreeNode node{b.name, b.own_bytes, b.own_files, true, false, {}};
  std::vector<TreeNode> children = std::move(b.top_files);
  for (Building* f : b.folders) children.push_back(Finish(*f, max_depth));
  Adopt(node, std::move(children), {b.rest_bytes, b.rest_files}, b.depth >= max_depth);
  return node;
}

// Walks one folder directly inside the analysed one into its own nodes.
struct Walker {
  Files& files;
  const Deadline& deadline;
  int max_depth;
  std::int64_t old_before;
  std::deque<Building> nodes;  // stable addresses
  Gathered gathered;

  // The folder of the tree that an entry of `dir` counts in, and whether
  // `dir` is that folder itself rather than one below the depth.
  struct Holder {
    Building* node = nullptr;
    bool direct = false;
  };

  TreeNode Walk(const std::string& path, std::string name) {
    Building& root = nodes.emplace_back();
    root.name = std::move(name);
    root.depth = 1;
    std::unordered_map<std::string, Building*> by_path{{path, &root}};
    // Entries of one folder come together: the last folder looked up is kept.
    std::string last_dir;
    Holder last;
    auto holder_of = [&](const std::string& dir) -> Holder {
      if (last.node && dir == last_dir) return last;
      std::size_t cut = dir.size();
      int depth = 1;
      for (std::size_t i = path.size(); i < dir.size(); ++i) {
        if (path::IsSeparator(dir[i]) && ++depth > max_depth) {
          cut = i;
          break;
        }
      }
      auto it = by_path.find(dir.substr(0, cut));
      last_dir = dir;
      last = {it == by_path.end() ? nullptr : it->second, cut == dir.size()};
      return last;
    };
    auto listed = files.Walk(path, WalkOrder::Any, [&](const std::string& dir, const FileInfo& e, const Error* err) {
      if (deadline.Passed()) return WalkStep::Stop;
      if (err) {
        ++gathered.skipped;
        return WalkStep::Continue;
      }
      if (IsLink(e)) return WalkStep::Continue;
      Holder h = holder_of(dir);
      if (!h.node) return WalkStep::Continue;  // every folder is met before what it holds
      const bool child = h.direct && h.node->depth < max_depth;
      if (e.dir) {
        if (child) {
          Building& sub = nodes.emplace_back();
          sub.name = e.name;
          sub.depth = h.node->depth + 1;
          h.node->folders.push_back(&sub);
          std::string sub_path = dir;
          JoinName(sub_path, e.name);
          by_path.emplace(std::move(sub_path), &sub);
        }
        return WalkStep::Continue;
      }
      CountFile(gathered, e, old_before);
      if (child) {
        OfferFile(*h.node, e);
      } else {
        h.node->own_bytes += e.size;
        ++h.node->own_files;
      }
      return WalkStep::Continue;
    });
    if (!listed && !deadline.Passed()) ++gathered.skipped;
    return Finish(root, max_depth);
  }
};

}  // namespace

vk::Result<Tree> AnalyzeTree(Files& files, const std::string& path, int depth, const Time& now, const Ticker& ticker) {
  if (depth < 1 || depth > kMaxTreeDepth) return Fail(Strf("the depth must be between 1 and %d", kMaxTreeDepth));
  std::string folder = TRY(ChosenFolder(files, path));
  auto children = TRY(files.List(folder));
  Deadline deadline{ticker() + kTimeLimit, &ticker};
  const std::int64_t old_before = now.UnixNanos() - kYear;

  Tree out;
  out.path = folder;
  Building root;
  root.depth = 0;
  Gathered own;
  std::vector<std::size_t> folders;  // indexes into `children` still to be walked
  for (std::size_t i = 0; i < children.size(); ++i) {
    const FileInfo& c = children[i];
    if (IsLink(c)) continue;
    if (c.dir) {
      folders.push_back(i);
    } else {
      CountFile(own, c, old_before);
      OfferFile(root, c);
    }
  }

  // As the analysis does: a fixed set of workers takes the folders in turn.
  std::vector<TreeNode> walked(folders.size());
  std::vector<Gathered> gathered(std::min<std::size_t>(kMaxMeasurements, folders.size()));
  std::atomic<std::size_t> next{0};
  auto work = [&](Gathered& mine) {
    for (std::size_t i; (i = next.fetch_add(1)) < folders.size();) {
      const FileInfo& c = children[folders[i]];
      Walker w{files, deadline, depth, old_before, {}, {}};
      walked[i] = w.Walk(path::Join({folder, c.name}), c.name);
      for (auto& [ext, t] : w.gathered.types) {
        mine.types[ext].bytes += t.bytes;
        mine.types[ext].files += t.files;
      }
      mine.old_bytes += w.gathered.old_bytes;
      mine.skipped += w.gathered.skipped;
    }
  };
  {
    std::vector<std::jthread> workers;
    try {
      for (auto& g : gathered) workers.emplace_back(work, std::ref(g));
    } catch (const std::system_error&) {
      // Out of threads: the ones started, or this one, do all the work.
    }
    if (workers.empty() && !gathered.empty()) work(gathered.front());
  }

  // The analysed folder's children are the walked folders and its own files, cut alike.
  std::string name = path::Base(folder);
  out.tree = TreeNode{name.empty() || path::IsSeparator(name.back()) ? folder : name, 0, 0, true, false, {}};
  std::vector<TreeNode> top = std::move(root.top_files);
  std::move(walked.begin(), walked.end(), std::back_inserter(top));
  Adopt(out.tree, std::move(top), {root.rest_bytes, root.rest_files}, false);
  gathered.push_back(std::move(own));
  std::map<std::string, TypeTotal> types;
  for (auto& g : gathered) {
    for (auto& [ext, t] : g.types) {
      types[ext].bytes += t.bytes;
      types[ext].files += t.files;
    }
    out.old_bytes += g.old_bytes;
    out.skipped += g.skipped;
  }
  out.total = out.tree.size;
  out.partial = deadline.Passed();
  for (auto& [ext, t] : types) out.types.push_back({ext, t.bytes, t.files, false});
  std::sort(out.types.begin(), out.types.end(), [](const TypeShare& a, const TypeShare& b) {
    return a.bytes != b.bytes ? a.bytes > b.bytes : a.ext < b.ext;
  });
  if (out.types.size() > kTreeTypes) {
    TypeShare rest{"", 0, 0, true};
    for (std::size_t i = kTreeTypes; i < out.types.size(); ++i) {
      rest.bytes += out.types[i].bytes;
      rest.files += out.types[i].files;
    }
    out.types.resize(kTreeTypes);
    out.types.push_back(rest);
  }
  return out;
}

Json ToJson(const TreeNode& n) {
  Json j{{"name", n.name}, {"size", n.size}, {"files", n.files}, {"isDir", n.is_dir}};
  if (n.other) j["other"] = true;
  if (n.is_dir && !n.children.empty()) {
    Json list = Json::array();
    for (const auto& c : n.children) list.push_back(ToJson(c));
    j["children"] = std::move(list);
  }
  return j;
}

Json ToJson(const Tree& t) {
  Json types = Json::array();
  for (const auto& s : t.types) {
    Json e{{"ext", s.ext}, {"bytes", s.bytes}, {"files", s.files}};
    if (s.other) e["other"] = true;
    types.push_back(std::move(e));
  }
  return Json{{"path", t.path},         {"total", t.total}, {"partial", t.partial},   {"skipped", t.skipped},
              {"tree", ToJson(t.tree)}, {"types", types},   {"oldBytes", t.old_bytes}};
}

}  // namespace vk::storage
