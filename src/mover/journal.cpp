// The journal of moves under way: one small file per move or move back in the
// settings folder, replaced whole before each step that cannot be taken back,
// so a start after a crash knows what was under way and how far it got. Any
// process of the user can write there, so a record is acted on only in its
// own shape and when the marker beside its copy, which the move wrote first,
// confirms it.
#include <algorithm>
#include <array>

#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

std::string JournalDir(const Context& ctx) { return path::Join({ctx.settings_dir, kJournalFolder}); }

bool IsHex128(std::string_view s) {
  return s.size() == 32 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The names AsideName gives: ".corvane-old", then with 2, 3, ... after it.
bool IsAsideOf(std::string_view aside, std::string_view install) {
  std::string base = std::string(install) + kAsideSuffix;
  if (aside == base) return true;
  if (!aside.starts_with(base)) return false;
  std::string_view n = aside.substr(base.size());
  return !n.empty() && n.size() <= 9 && n.front() != '0' &&
         std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }) && n != "1";
}

std::string Untrusted(const std::string& file, std::string_view why) {
  return Strf(
      "Veskari ignored the move record %s: %.*s. Nothing was done with it; if you don't know it, delete "
      "that file.",
      file.c_str(), static_cast<int>(why.size()), why.data());
}

}  // namespace

std::string JournalText(const JournalEntry& e) {
  Json j = {{"id", e.id},       {"operation", e.operation}, {"install", e.install}, {"dest", e.dest},
            {"aside", e.aside}, {"step", e.step},           {"keep", e.keep},       {"reason", e.reason}};
  return DumpJson(j);
}

std::optional<JournalEntry> ParseJournal(std::string_view text) {
  auto j = ParseJson(text);
  if (!j || !j->is_object()) return std::nullopt;
  JournalEntry e;
  const std::pair<const char*, std::string*> fields[] = {
      {"id", &e.id},       {"operation", &e.operation}, {"install", &e.install}, {"dest", &e.dest},
      {"aside", &e.aside}, {"step", &e.step},           {"keep", &e.keep},       {"reason", &e.reason}};
  for (const auto& [key, out] : fields) {
    auto it = j->find(key);
    if (it == j->end()) continue;
    if (!it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  return e;
}

bool InHoldFolder(Context& ctx, const std::string& dest) {
  const std::string name = path::Base(dest);
  const std::string root = ctx.sys.volumes->Root(ctx.sys.volumes->VolumeName(dest));
  return !root.empty() && !name.empty() && name.front() != '.' && path::IsAbs(dest) &&
         dest == path::Join({root, kMovedPrograms, name});
}

std::string Distrust(Context& ctx, const JournalEntry& e) {
  Volumes& volumes = *ctx.sys.volumes;
  if (!IsHex128(e.id)) return "it has no valid id";
  if (e.operation != kMoveOperation && e.operation != kMoveBackOperation) return "its operation is unknown";
  const bool cleaning = e.step == kStepCleaning;
  if (e.step != kStepCopying && e.step != kStepSwapping && !cleaning) return "its step is unknown";
  if (cleaning != (e.keep == kKeepInstall || e.keep == kKeepDest) || (!cleaning && !e.keep.empty()))
    return "it doesn't say which copy stays";
  if (!path::IsAbs(e.install) || path::Clean(e.install) != e.install) return "its install path isn't a full path";
  const std::string volume = volumes.VolumeName(e.install);
  const std::string root = volumes.Root(volume);
  if (volume.empty() || root.empty() || path::Dir(e.install) == e.install || e.install == path::Clean(root))
    return "its install path is a drive";
  if (!BlockReason(ctx, e.install, "", false).empty()) return "its install path is a folder Veskari never moves";
  if (!InHoldFolder(ctx, e.dest)) return "its copy isn't in a drive's \"Moved Programs\" folder";
  if (IEquals(volumes.VolumeName(e.dest), volume)) return "its copy is on the install's own drive";
  if (!e.aside.empty() && (e.operation != kMoveOperation || !IsAsideOf(e.aside, e.install)))
    return "its aside name isn't the install's";
  auto marker = ReadMarker(ctx, e.dest);
  if (!marker || marker->id != e.id || marker->install != e.install || marker->operation != e.operation)
    return "no marker of that move confirms it";
  return {};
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
    auto e = text ? ParseJournal(*text) : std::nullopt;
    if (!e) {
      JournalEntry unread;
      unread.file = file;
      unread.distrust = Untrusted(file, text ? "it isn't a move record" : "it can't be read");
      out.push_back(std::move(unread));
      continue;
    }
    e->file = file;
    if (std::string why = Distrust(ctx, *e); !why.empty()) e->distrust = Untrusted(file, why);
    out.push_back(std::move(*e));
  }
  return out;
}

std::vector<JournalEntry> TrustedJournal(Context& ctx) {
  auto all = ReadJournal(ctx);
  std::erase_if(all, [](const JournalEntry& e) { return !e.distrust.empty(); });
  return all;
}

std::vector<PendingMove> PendingMoves(Context& ctx) {
  std::vector<PendingMove> out;
  for (auto& e : ReadJournal(ctx))
    out.push_back({e.file, e.operation, e.install, e.dest, e.step, e.reason, e.distrust});
  return out;
}

Status WriteJournal(Context& ctx, JournalEntry& e) {
  Files& files = *ctx.sys.files;
  if (e.file.empty()) {
    const std::string dir = JournalDir(ctx);
    TRY_STATUS(files.MakeDirs(dir));
    e.file = path::Join({dir, e.id + ".json"});
  }
  return files.SaveFile(e.file, JournalText(e));
}

Status WriteDecision(Context& ctx, JournalEntry& e, const char* keep) {
  JournalEntry next = e;
  next.step = kStepCleaning;
  next.keep = keep;
  if (auto saved = WriteJournal(ctx, next); !saved) return Fail(Wrap("couldn't record the move", saved.error()));
  e = std::move(next);
  return {};
}

void DropJournal(Context& ctx, const JournalEntry& e) {
  if (!e.file.empty()) (void)ctx.sys.files->Remove(e.file);
}

std::vector<std::string> JournaledFolders(Context& ctx) {
  std::vector<std::string> out;
  for (const auto& e : ReadJournal(ctx))
    for (const std::string* p : {&e.install, &e.dest, &e.aside})
      if (path::IsAbs(*p)) out.push_back(path::Clean(*p));
  return out;
}

bool StillFinishing(Context& ctx, const std::string& folder) {
  for (const auto& e : TrustedJournal(ctx))
    for (const std::string* p : {&e.install, &e.dest, &e.aside})
      if (!p->empty() && SameFolder(ctx, *p, folder)) return true;
  return false;
}

Result<std::string> NewId(Context& ctx) {
  if (!ctx.sys.crypto) return Fail("no random source for the move's id");
  std::array<std::uint8_t, 16> bytes{};
  TRY_STATUS(ctx.sys.crypto->Random(bytes));
  std::string out;
  for (auto b : bytes) out += Strf("%02x", b);
  return out;
}

}  // namespace vk::mover
