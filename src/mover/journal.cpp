// The journal of moves under way: one small file per move or move back in the
// settings folder, replaced whole before each step that cannot be taken back,
// so a start after a crash knows what was under way and how far it got.
#include <map>

#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/files.h"

namespace vk::mover {
namespace {

std::string JournalDir(const Context& ctx) { return path::Join({ctx.settings_dir, kJournalFolder}); }

}  // namespace

std::string JournalText(const JournalEntry& e) {
  Json j = {{"operation", e.operation}, {"install", e.install}, {"dest", e.dest},
            {"aside", e.aside},         {"step", e.step},       {"reason", e.reason}};
  return DumpJson(j);
}

std::optional<JournalEntry> ParseJournal(std::string_view text) {
  auto j = ParseJson(text);
  if (!j || !j->is_object()) return std::nullopt;
  JournalEntry e;
  const std::pair<const char*, std::string*> fields[] = {{"operation", &e.operation}, {"install", &e.install},
                                                         {"dest", &e.dest},           {"aside", &e.aside},
                                                         {"step", &e.step},           {"reason", &e.reason}};
  for (const auto& [key, out] : fields) {
    auto it = j->find(key);
    if (it == j->end()) continue;
    if (!it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  if ((e.operation != kMoveOperation && e.operation != kMoveBackOperation) || !path::IsAbs(e.install) ||
      !path::IsAbs(e.dest))
    return std::nullopt;
  return e;
}

std::vector<JournalEntry> ReadJournal(Context& ctx) {
  std::vector<JournalEntry> out;
  if (ctx.settings_dir.empty()) return out;
  Files& files = *ctx.sys.files;
  const std::string dir = JournalDir(ctx);
  auto entries = files.List(dir);
  if (!entries) return out;
  for (const auto& f : *entries) {
    if (!f.regular || !IEndsWith(f.name, ".json")) continue;
    std::string file = path::Join({dir, f.name});
    auto text = files.ReadFile(file);
    if (!text) continue;
    // A file that is not a journal record is never acted on.
    auto e = ParseJournal(*text);
    if (!e) continue;
    e->file = file;
    out.push_back(std::move(*e));
  }
  return out;
}

Status WriteJournal(Context& ctx, JournalEntry& e) {
  Files& files = *ctx.sys.files;
  if (e.file.empty()) {
    const std::string dir = JournalDir(ctx);
    TRY_STATUS(files.MakeDirs(dir));
    for (int i = 1; e.file.empty(); ++i) {
      std::string candidate = path::Join({dir, Strf("%d.json", i)});
      if (!Exists(files, candidate)) e.file = candidate;
    }
  }
  return files.SaveFile(e.file, JournalText(e));
}

void DropJournal(Context& ctx, const JournalEntry& e) {
  if (!e.file.empty()) (void)ctx.sys.files->Remove(e.file);
}

std::set<std::string> JournaledFolders(Context& ctx) {
  std::set<std::string> out;
  for (const auto& e : ReadJournal(ctx))
    for (const std::string* p : {&e.install, &e.dest, &e.aside})
      if (!p->empty()) out.insert(Lower(path::Clean(*p)));
  return out;
}

bool SameTree(Files& files, const std::string& a, const std::string& b) {
  // Relative path to size, for every file; a link or an unreadable entry
  // makes the trees unequal, since nothing could be proven of it.
  auto list = [&files](const std::string& root, std::map<std::string, std::uint64_t>& out) {
    bool whole = true;
    auto listed = files.Walk(root, WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error* err) {
      if (err || e.link) {
        whole = false;
        return WalkStep::Stop;
      }
      if (e.dir) return WalkStep::Continue;
      std::string full = dir;
      JoinName(full, e.name);
      out.emplace(full.substr(root.size() + 1), e.size);
      return WalkStep::Continue;
    });
    return whole && listed.has_value();
  };
  std::map<std::string, std::uint64_t> left, right;
  if (!list(path::Clean(a), left) || !list(path::Clean(b), right) || left != right) return false;
  for (const auto& [rel, size] : left) {
    auto same = files.SameContent(path::Join({a, rel}), path::Join({b, rel}));
    if (!same || !*same) return false;
  }
  return true;
}

}  // namespace vk::mover
