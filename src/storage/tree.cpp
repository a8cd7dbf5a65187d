// A folder as a tree to a depth, with its bytes by file type and its old bytes,
// in one walk with the rules of the analysis: the folders directly inside are
// walked side by side (a walk handing folders below the depth to workers that
// wait), links are never followed, and what cannot be read is
// counted as skipped. A folder keeps only its largest children (its largest
// files as a bounded heap while walking), so memory grows with the number of
// folders within the depth, never with the number of files. A file of several
// names counts once: each walk counts it at the first name it meets, and once
// all walks are done the ledger's corrections are made along the finished tree.
#include <algorithm>
#include <charconv>
#include <concepts>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "storage/pieces.h"
#include "storage/storage.h"
#include "storage/storage_internal.h"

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

// Adds an amount (which may be negative) to a node's figures.
void Add(TreeNode& n, const Amount& a) {
  n.size += static_cast<std::uint64_t>(a.size);
  n.allocated += static_cast<std::uint64_t>(a.allocated);
  n.files += a.files;
}

// What a node adds to the folder that holds it.
Amount FiguresOf(const TreeNode& n) {
  return {static_cast<std::int64_t>(n.size), static_cast<std::int64_t>(n.allocated), 0, n.files};
}

TreeNode FileNode(const FileInfo& f, Place at) {
  TreeNode n{f.name, 0, 0, false, false, {}};
  Add(n, AmountOf(f));
  n.place = at;
  return n;
}

// A folder within the depth while the walk fills it. Its children wait in a
// heap of the largest so far (files at once, folders once walked whole), so a
// folder never holds more than its answer will.
struct Building {
  std::string name;
  int depth = 0;
  Building* parent = nullptr;
  Amount own;                      // files at any depth that no deeper folder of the tree holds
  std::vector<Building*> folders;  // not yet walked whole
  std::vector<TreeNode> top;       // the largest children so far, worst in front
  Amount rest;                     // children that fell out of the heap
  bool held = false;               // a piece of the walk below it adds to it once all walks end: finished then
};

// Where a walk counted one name: the folder of the tree that holds it (as a
// child of its own when `direct`), its type, and whether it counted as old.
struct TreeSlot {
  const Building* node = nullptr;
  const std::string* ext = nullptr;
  bool direct = false;
  bool old = false;
  std::uint32_t row = 0;  // of the walk's folders, when it lists every one
};

// The extension of a name into `out` (reused, so counting allocates nothing):
// lower case with its dot; empty for none, or for a name that only starts
// with a dot (".profile").
void TypeOf(std::string_view name, std::string& out) {
  out.clear();
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return;
  std::string_view ext = name.substr(dot);
  if (std::all_of(ext.begin(), ext.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : ext) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  } else {
    out = Lower(ext);
  }
}

struct Counter {
  std::map<std::string, TypeTotal, std::less<>> types;
  std::uint64_t old_bytes = 0;
  std::uint64_t cloud = 0;
  std::string ext;  // reused

  // Where a file of this name and time counts: its type (the key stays put
  // in the map) and whether it is old.
  TreeSlot SlotOf(const FileInfo& f, std::int64_t old_before) {
    TypeOf(f.name, ext);
    auto it = types.find(std::string_view(ext));
    if (it == types.end()) it = types.emplace(ext, TypeTotal{}).first;
    return TreeSlot{nullptr, &it->first, false, f.mtime.UnixNanos() < old_before};
  }
  void File(const FileInfo& f, const TreeSlot& slot) {
    TypeTotal& t = types.find(*slot.ext)->second;
    t.bytes += f.size;
    ++t.files;
    if (slot.old) old_bytes += f.size;
    if (f.cloud) cloud += f.size;
  }
};

void Offer(Building& b, TreeNode n) {
  if (b.top.size() < kTreeChildren) {
    b.top.push_back(std::move(n));
    std::push_heap(b.top.begin(), b.top.end(), Larger);
    return;
  }
  // Whatever leaves the heap can never be among the folder's largest children.
  if (Larger(n, b.top.front())) {
    std::pop_heap(b.top.begin(), b.top.end(), Larger);
    std::swap(n, b.top.back());
    std::push_heap(b.top.begin(), b.top.end(), Larger);
  }
  b.rest += FiguresOf(n);
}

// Gives a folder's node its children: sizes summed upwards, then (above the
// depth) the largest children kept and the rest as one node, so the children
// always sum to the folder. `rest` is what already fell out while walking.
void Merge(TreeNode& into, const TreeNode& n) {
  into.size += n.size;
  into.allocated += n.allocated;
  into.files += n.files;
}

void Adopt(TreeNode& node, std::vector<TreeNode> children, const Amount& rest, bool leaf) {
  for (const auto& c : children) Merge(node, c);
  Add(node, rest);
  if (leaf) return;  // at the depth: its size, not its contents
  std::sort(children.begin(), children.end(), Larger);
  TreeNode other{"", 0, 0, false, true, {}};
  Add(other, rest);
  bool cut = rest.files > 0;
  while (children.size() > kTreeChildren) {
    Merge(other, children.back());
    children.pop_back();
    cut = true;
  }
  node.children = std::move(children);
  if (cut) node.children.push_back(std::move(other));
}

TreeNode Finish(Building& b, int max_depth) {
  TreeNode node{b.name, 0, 0, true, false, {}};
  Add(node, b.own);
  std::vector<TreeNode> children = std::move(b.top);
  for (Building* f : b.folders) children.push_back(Finish(*f, max_depth));
  b.folders.clear();
  Adopt(node, std::move(children), b.rest, b.depth >= max_depth);
  return node;
}

// Makes one correction along the finished tree: the folders from the top down
// to the one that counted the name, or to the node of the rest that took it.
void Correct(TreeNode& tree, const TreeSlot& slot, Place at, const Amount& delta) {
  std::vector<const std::string*> names;
  for (const Building* b = slot.node; b && b->depth > 0; b = b->parent) names.push_back(&b->name);
  TreeNode* node = &tree;
  Add(*node, delta);
  auto step = [](TreeNode& n, auto&& is) -> TreeNode* {
    for (auto& c : n.children)
      if (!c.other && is(c)) return &c;
    for (auto& c : n.children)
      if (c.other) return &c;
    return nullptr;
  };
  for (auto it = names.rbegin(); it != names.rend() && node && !node->other; ++it) {
    node = step(*node, [&](const TreeNode& c) { return c.is_dir && c.name == **it; });
    if (node) Add(*node, delta);
  }
  if (!node || node->other || !slot.direct) return;
  if (TreeNode* file = step(*node, [&](const TreeNode& c) { return !c.is_dir && c.place == at; })) Add(*file, delta);
}

// After corrections: names that count nothing go, and every folder's
// children are largest first again, with the rest last.
void Tidy(TreeNode& n) {
  std::erase_if(n.children, [](const TreeNode& c) { return !c.is_dir && c.files == 0; });
  std::stable_sort(n.children.begin(), n.children.end(), [](const TreeNode& a, const TreeNode& b) {
    return a.other != b.other ? b.other : !a.other && Larger(a, b);
  });
  for (auto& c : n.children) Tidy(c);
}

// A folder walked whole becomes a child like a file: into its parent's heap.
void Done(Building& b, int max_depth) {
  Building& parent = *b.parent;
  std::erase(parent.folders, &b);
  Offer(parent, Finish(b, max_depth));
}

// A folder below the depth that a walk handed to another worker: what the
// piece walking it counts goes to `holder`, and its folders' rows follow `row`.
struct Handed {
  std::uint32_t piece;
  Building* holder;
  std::uint32_t row;
};

// Walks one folder directly inside the analysed one into its own nodes, or
// one below the depth as a piece of such a walk.
struct Walker {
  Files& files;
  const Deadline& deadline;
  int max_depth;
  std::int64_t old_before;
  Ledger<TreeSlot>& ledger;
  std::uint32_t walk;
  Pieces& pieces;
  std::deque<Building> nodes;  // stable addresses, for the ledger's slots too
  Counter counter;             // its type names stay put for the same reason
  std::int64_t skipped = 0;
  std::unique_ptr<FolderRows> rows;  // every folder, when asked for
  std::vector<Handed> handed;

  // The folder of the tree that an entry of `dir` counts in, and whether
  // `dir` is that folder itself rather than one below the depth.
  struct Holder {
    Building* node = nullptr;
    bool direct = false;
  };

  // The folder whose node, unfinished, is the first of `nodes`; `depth` is
  // its own (a piece's is past the tree's depth).
  void Walk(const std::string& path, std::string name, int depth) {
    Building& root = nodes.emplace_back();
    root.name = std::move(name);
    root.depth = depth;
    if (depth > max_depth) {
      // A piece: swapped for a link since it was listed, it is not followed,
      // as the walk that met it would not have.
      auto info = files.Lstat(path);
      if (!info) ++skipped;
      if (!info || IsLink(*info) || !info->dir) return;
    }
    std::unordered_map<std::string, Building*> by_path{{path, &root}};
    // The folders of the tree being walked, from the top down, with their
    // paths. The walk reads a folder whole and then each folder inside it in
    // turn, so a folder is done once the walk reads a folder outside it.
    std::vector<std::pair<std::string, Building*>> open;
    std::uint64_t seq = 0;
    // Entries of one folder come together: the last folder looked up is kept.
    std::string last_dir;
    Holder last;
    auto inside = [](const std::string& dir, const std::string& folder) {
      return dir.size() >= folder.size() && dir.compare(0, folder.size(), folder) == 0 &&
             (dir.size() == folder.size() || path::IsSeparator(dir[folder.size()]) || path::IsSeparator(folder.back()));
    };
    auto holder_of = [&](const std::string& dir) -> Holder {
      if (last.node && dir == last_dir) return last;
      while (!open.empty() && !inside(dir, open.back().first)) {
        Building* done = open.back().second;
        by_path.erase(open.back().first);
        open.pop_back();
        if (done->parent && !done->held) Done(*done, max_depth);
      }
      std::size_t cut = dir.size();
      int depth = root.depth;
      for (std::size_t i = path.size(); i < dir.size(); ++i) {
        if (path::IsSeparator(dir[i]) && ++depth > max_depth) {
          cut = i;
          break;
        }
      }
      auto it = by_path.find(dir.substr(0, cut));
      last_dir = dir;
      last = {it == by_path.end() ? nullptr : it->second, cut == dir.size()};
      // Back in a folder already open (after walking one inside it), it stays as it is.
      if (last.node && last.direct && (open.empty() || open.back().second != last.node))
        open.emplace_back(dir, last.node);
      return last;
    };
    auto listed = files.Walk(path, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
      if (deadline.Passed()) return WalkStep::Stop;
      ++seq;
      if (err) {
        ++skipped;
        return WalkStep::Continue;
      }
      if (IsLink(e)) return WalkStep::Continue;
      const std::uint32_t row = rows ? rows->Meet(dir, e) : 0;
      Holder h = holder_of(dir);
      if (!h.node) return WalkStep::Continue;  // every folder is met before what it holds
      const bool child = h.direct && h.node->depth < max_depth;
      if (e.dir) {
        // Below the depth, a folder only adds to its holder: another worker may count it.
        if (!child)
          if (auto piece = pieces.HandOff(walk, seq, dir, e.name)) {
            handed.push_back({*piece, h.node, rows ? static_cast<std::uint32_t>(rows->Rows().size() - 1) : 0});
            for (Building* b = h.node; b; b = b->parent) b->held = true;
            return WalkStep::SkipDir;
          }
        if (child) {
          Building& sub = nodes.emplace_back();
          sub.name = e.name;
          sub.depth = h.node->depth + 1;
          sub.parent = h.node;
          h.node->folders.push_back(&sub);
          std::string sub_path = dir;
          JoinName(sub_path, e.name);
          by_path.emplace(std::move(sub_path), &sub);
        }
        return WalkStep::Continue;
      }
      TreeSlot slot = counter.SlotOf(e, old_before);
      slot.node = h.node;
      slot.direct = child;
      slot.row = row;
      const Place at{walk, seq};
      if (MayShare(e) && !ledger.Meet(e, at, slot, [&] {
            std::string p = dir;
            JoinName(p, e.name);
            return p;
          }))
        return WalkStep::Continue;
      counter.File(e, slot);
      if (rows) rows->Add(row, AmountOf(e));
      if (child) {
        Offer(*h.node, FileNode(e, at));
      } else {
        h.node->own += AmountOf(e);
      }
      return WalkStep::Continue;
    });
    if (!listed && !deadline.Passed()) ++skipped;
  }
  Building& Root() { return nodes.front(); }
};

// The folders of every walk after the analysed folder's own row, so that the
// rows read as one walk's: the walks of the analysed folder's children in
// name order, and a piece's rows right after the row of the folder it walked,
// which is its own first row. Answers, for each walk by its number, where
// each of its rows went.
class FolderGatherer {
 public:
  FolderGatherer(std::vector<FolderRow>& out, const std::vector<Walker*>& by_walk)
      : out_(out), by_walk_(by_walk), row_of_(by_walk.size()) {}

  void Gather(Walker& w, std::optional<std::uint32_t> joined = std::nullopt) {
    std::vector<FolderRow>& rows = w.rows->Rows();
    std::vector<std::uint32_t>& at = row_of_[w.walk];
    at.resize(rows.size());
    std::size_t hand = 0;
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
      FolderRow& r = rows[i];
      if (i == 0 && joined) {
        at[0] = *joined;
        out_[*joined].own += r.own;
      } else {
        at[i] = static_cast<std::uint32_t>(out_.size());
        r.parent = i == 0 ? 0 : at[r.parent];
        out_.push_back(std::move(r));
      }
      for (; hand < w.handed.size() && w.handed[hand].row == i; ++hand) Gather(*by_walk_[w.handed[hand].piece], at[i]);
    }
  }
  std::uint32_t RowOf(std::uint32_t walk, std::uint32_t row) const { return row_of_[walk][row]; }

 private:
  std::vector<FolderRow>& out_;
  const std::vector<Walker*>& by_walk_;
  std::vector<std::vector<std::uint32_t>> row_of_;
};

}  // namespace

vk::Result<Tree> AnalyzeTree(Files& files, const std::string& path, int depth, const Time& now, const Ticker& ticker,
                             bool every_folder, Split split) {
  if (depth < 1 || depth > kMaxTreeDepth) return Fail(Strf("the depth must be between 1 and %d", kMaxTreeDepth));
  std::string folder = TRY(ChosenFolder(files, path));
  auto children = TRY(files.List(folder));
  Deadline deadline{ticker() + kTimeLimit, &ticker};
  const std::int64_t old_before = now.UnixNanos() - kYear;

  Tree out;
  out.path = folder;
  Ledger<TreeSlot> ledger(files);
  Building root;
  root.depth = 0;
  Counter own;
  Amount own_files;                                  // the analysed folder's own row, when every folder is asked for
  std::vector<std::string> walked(children.size());  // by child: the folders to walk, each a walk of its own
  for (std::uint32_t i = 0; i < children.size(); ++i) {
    const FileInfo& c = children[i];
    if (IsLink(c)) continue;
    if (c.dir) {
      walked[i] = path::Join({folder, c.name});
      continue;
    }
    TreeSlot slot = own.SlotOf(c, old_before);
    slot.node = &root;
    slot.direct = true;
    if (MayShare(c) && !ledger.Meet(c, {i, 0}, slot, [&] { return path::Join({folder, c.name}); })) continue;
    own.File(c, slot);
    own_files += AmountOf(c);
    Offer(root, FileNode(c, {i, 0}));
  }

  // As the analysis does: a fixed set of workers takes the folders in turn,
  // and the folders below the depth that a walk hands to a worker waiting.
  // The walks are kept until the ledger's corrections are made, which name their folders.
  std::mutex mu;
  std::vector<std::unique_ptr<Walker>> walks;
  Pieces pieces(std::move(walked), split);
  pieces.Run(kMaxMeasurements, [&](const Pieces::Job& job) {
    const bool top = job.piece == job.top;
    std::string name = top ? children[job.top].name : path::Base(job.path);
    std::unique_ptr<FolderRows> rows;
    if (every_folder) rows = std::make_unique<FolderRows>(job.path, name);
    auto w = std::make_unique<Walker>(
        Walker{files, deadline, depth, old_before, ledger, job.piece, pieces, {}, {}, 0, std::move(rows), {}});
    w->Walk(job.path, std::move(name), top ? 1 : depth + 1);
    std::lock_guard lock(mu);
    walks.push_back(std::move(w));
  });
  // The children are the first pieces; each split off takes the next number.
  std::vector<Walker*> by_walk(children.size() + walks.size());
  for (auto& w : walks) by_walk[w->walk] = w.get();
  // A piece's figures go to the folder that holds it, the last split off
  // first, since a piece may hold pieces of its own; then each walked folder,
  // whole, goes into the heap of the largest.
  for (auto w = by_walk.rbegin(); w != by_walk.rend(); ++w) {
    if (!*w) continue;
    for (const Handed& h : (*w)->handed) {
      Building& piece = by_walk[h.piece]->Root();
      h.holder->own += FiguresOf(Finish(piece, depth));
      piece.parent = h.holder;  // the corrections find its holder from it
    }
  }
  for (std::uint32_t i = 0; i < children.size(); ++i)
    if (Walker* w = by_walk[i]) Offer(root, Finish(w->Root(), depth));

  // The analysed folder's children are the walked folders and its own files, cut alike.
  std::string name = path::Base(folder);
  out.tree = TreeNode{name.empty() || path::IsSeparator(name.back()) ? folder : name, 0, 0, true, false, {}};
  Adopt(out.tree, std::move(root.top), root.rest, false);
  std::map<std::string, TypeTotal, std::less<>> types;
  auto gather = [&](const Counter& c) {
    for (const auto& [ext, t] : c.types) {
      types[ext].bytes += t.bytes;
      types[ext].files += t.files;
    }
    out.old_bytes += c.old_bytes;
    out.cloud += c.cloud;
  };
  gather(own);
  for (const auto& w : walks) {
    gather(w->counter);
    out.skipped += w->skipped;
  }
  FolderGatherer rows(out.folders, by_walk);
  if (every_folder) {
    out.folders.push_back({"", 0, own_files});
    for (std::uint32_t i = 0; i < children.size(); ++i)
      if (Walker* w = by_walk[i]) rows.Gather(*w);
  }
  auto fixes = ledger.Fixes([&](const Place& a, const Place& b) { return pieces.Before(a, b); });
  for (const auto& fix : fixes) {
    Correct(out.tree, fix.slot, fix.at, fix.delta);
    if (every_folder) out.folders[fix.slot.node == &root ? 0 : rows.RowOf(fix.at.walk, fix.slot.row)].own += fix.delta;
    TypeTotal& t = types.find(*fix.slot.ext)->second;
    t.bytes += static_cast<std::uint64_t>(fix.delta.size);
    t.files += fix.delta.files;
    if (fix.slot.old) out.old_bytes += static_cast<std::uint64_t>(fix.delta.size);
    out.cloud += static_cast<std::uint64_t>(fix.delta.cloud);
  }
  if (!fixes.empty()) Tidy(out.tree);
  std::erase_if(types, [](const auto& kv) { return kv.second.files == 0; });
  out.total = out.tree.size;
  out.allocated = out.tree.allocated;
  out.partial = deadline.Passed();
  out.timed_out = out.partial;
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

// A tree answer holds tens of thousands of nodes: each object and list gets
// its room at once instead of growing.
Json ToJson(const TreeNode& n) {
  const bool children = n.is_dir && !n.children.empty();
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(5 + (n.other ? 1 : 0) + (children ? 1 : 0));
  j["name"] = n.name;
  j["size"] = n.size;
  j["files"] = n.files;
  j["isDir"] = n.is_dir;
  j["allocated"] = n.allocated;
  if (n.other) j["other"] = true;
  if (children) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(n.children.size());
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
  // Room for every key first: an object that grows copies what it holds, the whole tree among it.
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(9);
  j["path"] = t.path;
  j["total"] = t.total;
  j["partial"] = t.partial;
  j["skipped"] = t.skipped;
  j["tree"] = ToJson(t.tree);
  j["types"] = std::move(types);
  j["oldBytes"] = t.old_bytes;
  j["allocated"] = t.allocated;
  j["cloud"] = t.cloud;
  return j;
}

namespace {

// Room for a node's text besides its name, and for the rest of the answer
// besides the tree: enough for their keys and numbers as they mostly are.
constexpr std::size_t kNodeText = 80;
constexpr std::size_t kTypeText = 64;
constexpr std::size_t kTreeText = 256;

std::size_t TextRoom(const TreeNode& n) {
  std::size_t room = kNodeText + n.name.size();
  for (const auto& c : n.children) room += TextRoom(c);
  return room;
}

// A member's value after its key, written with what comes before it ("{" or ",").
void Append(std::string& out, std::string_view key, std::string_view text) {
  out += key;
  AppendJsonString(out, text);
}
void Append(std::string& out, std::string_view key, bool b) {
  out += key;
  out += b ? "true" : "false";
}
template <std::integral N>
void Append(std::string& out, std::string_view key, N n) {
  out += key;
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendNode(std::string& out, const TreeNode& n) {
  Append(out, R"({"name":)", n.name);
  Append(out, R"(,"size":)", n.size);
  Append(out, R"(,"files":)", n.files);
  Append(out, R"(,"isDir":)", n.is_dir);
  Append(out, R"(,"allocated":)", n.allocated);
  if (n.other) out += R"(,"other":true)";
  if (n.is_dir && !n.children.empty()) {
    out += R"(,"children":[)";
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      if (i > 0) out += ',';
      AppendNode(out, n.children[i]);
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

JsonText ToJsonText(const Tree& t) {
  JsonText answer;
  std::string& out = answer.text;
  out.reserve(kTreeText + t.path.size() + TextRoom(t.tree) + t.types.size() * kTypeText);
  Append(out, R"({"path":)", t.path);
  Append(out, R"(,"total":)", t.total);
  Append(out, R"(,"partial":)", t.partial);
  Append(out, R"(,"skipped":)", t.skipped);
  out += R"(,"tree":)";
  AppendNode(out, t.tree);
  out += R"(,"types":[)";
  for (std::size_t i = 0; i < t.types.size(); ++i) {
    const TypeShare& s = t.types[i];
    Append(out, i > 0 ? R"(,{"ext":)" : R"({"ext":)", s.ext);
    Append(out, R"(,"bytes":)", s.bytes);
    Append(out, R"(,"files":)", s.files);
    if (s.other) out += R"(,"other":true)";
    out += '}';
  }
  out += ']';
  Append(out, R"(,"oldBytes":)", t.old_bytes);
  Append(out, R"(,"allocated":)", t.allocated);
  Append(out, R"(,"cloud":)", t.cloud);
  out += '}';
  return answer;
}

}  // namespace vk::storage
