#include "advisor/advisor.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>

#include "base/paths.h"
#include "base/text.h"
#include "base/time.h"
#include "platform/env.h"
#include "platform/files.h"
#include "storage/pieces.h"

namespace vk::advisor {
namespace {

using Producer = std::vector<Suggestion> (*)(const Sources&, const Options&);

// Runs each job on a worker of its own and returns when all have ended. A job
// that cannot get a thread runs on the caller's.
void RunAll(std::vector<std::function<void()>> jobs) {
  std::vector<std::jthread> workers;
  for (auto& job : jobs) {
    try {
      workers.emplace_back(job);
    } catch (const std::system_error&) {
      job();
    }
  }
}

// A producer or measurement that throws adds nothing; the others' work stands.
template <class Fn>
auto Guarded(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (...) {
    if constexpr (!std::is_void_v<decltype(fn())>) return {};
  }
}

// A folder below a base; none when the base is unknown, so that a missing
// variable never turns into a path relative to wherever the program runs.
std::string WinBelow(const std::string& base, std::string_view a, std::string_view b = {}) {
  if (base.empty()) return {};
  return b.empty() ? winpath::Join({base, a}) : winpath::Join({base, a, b});
}

std::string PosixBelow(const std::string& base, std::string_view a, std::string_view b = {}) {
  if (base.empty()) return {};
  return b.empty() ? posixpath::Join({base, a}) : posixpath::Join({base, a, b});
}

constexpr const char* kReview = "review";

// Where a rule's folder is, from the profile folder and the local app-data folder.
using Where = std::function<std::string(const std::string&, const std::string&)>;

Where WinProfile(std::string_view a, std::string_view b = {}) {
  return [a, b](const std::string& u, const std::string&) { return WinBelow(u, a, b); };
}
Where WinLocal(std::string_view a, std::string_view b = {}) {
  return [a, b](const std::string&, const std::string& l) { return WinBelow(l, a, b); };
}
Where Home(std::string_view a, std::string_view b = {}) {
  return [a, b](const std::string& u, const std::string&) { return PosixBelow(u, a, b); };
}

// One row per folder: its texts and limits, then where it lies on Windows and
// on Linux (none: that system has no such folder).
struct FolderRow {
  const char* id;
  const char* title;
  const char* detail;
  std::uint64_t min;
  const char* safety;
  Where on_windows;
  Where on_linux;
};

const std::vector<FolderRow>& FolderTable() {
  static const std::vector<FolderRow> kTable = {
      {"downloads", "Look through your Downloads",
       "Old installers, ISOs and zip files pile up here. Open the biggest ones and delete what you don't need.", kGiB1,
       "review", WinProfile("Downloads"), Home("Downloads")},
      {"videos", "Look through your Videos",
       "Video files are usually the biggest personal files. Delete or move the ones you no longer watch.", kGiB1,
       "review", WinProfile("Videos"), Home("Videos")},
      {"pictures", "Look through your Pictures",
       "Photos and screenshots add up. Back them up, then move or delete the extras.", kGiB1, "review",
       WinProfile("Pictures"), Home("Pictures")},
      {"documents", "Look through your Documents",
       "Check for large files you no longer need, such as old project exports and disk images.", kGiB1, "review",
       WinProfile("Documents"), Home("Documents")},
      {"desktop", "Look through your Desktop", "Files on the Desktop count against this drive too.", kGiB1, "review",
       WinProfile("Desktop"), Home("Desktop")},
      {"nuget", "Developer cache: NuGet packages",
       "Downloaded again by Visual Studio and dotnet when needed. Close them, then delete the folder.", kMiB500, "safe",
       WinProfile(".nuget", "packages"), Home(".nuget", "packages")},
      {"gradle", "Developer cache: Gradle", "Rebuilt on the next build. Close your IDE, then delete the folder.",
       kMiB500, "safe", WinProfile(".gradle", "caches"), Home(".gradle", "caches")},
      {"maven", "Developer cache: Maven repository", "Downloaded again by the next build.", kMiB500, "safe",
       WinProfile(".m2", "repository"), Home(".m2", "repository")},
      {"cargo", "Developer cache: Rust crates", "Downloaded again by cargo when needed.", kMiB500, "safe",
       WinProfile(".cargo", "registry"), Home(".cargo", "registry")},
      {"npm", "Developer cache: npm",
       "Run `npm cache clean --force`, or delete the folder. npm downloads packages again.", kMiB500, "safe",
       WinLocal("npm-cache"), Home(".npm")},
      {"pip", "Developer cache: pip", "Run `pip cache purge`. Packages download again when needed.", kMiB500, "safe",
       WinLocal("pip", "Cache"), Home(".cache", "pip")},
      {"yarn", "Developer cache: Yarn", "Run `yarn cache clean`. Packages download again when needed.", kMiB500, "safe",
       WinLocal("Yarn", "Cache"), Home(".cache", "yarn")},
      {"docker", "Docker data",
       "Images and containers Docker keeps. Use `docker system prune` inside Docker to remove unused ones.", kGiB1,
       "careful", WinLocal("Docker"), nullptr},
  };
  return kTable;
}

// The rules of one system, in the table's order.
std::vector<FolderRule> RulesWhere(Where FolderRow::*place) {
  std::vector<FolderRule> rules;
  for (const FolderRow& row : FolderTable())
    if (row.*place)
      rules.push_back(FolderRule{row.id, row.title, row.detail, row.*place, row.min, kReview, row.safety});
  return rules;
}

bool Before(const Suggestion& a, const Suggestion& b) { return a.size > b.size; }

}  // namespace

Json ToJson(const Suggestion& s) {
  return Json{{"id", s.id},     {"title", s.title}, {"detail", s.detail}, {"size", s.size},    {"action", s.action},
              {"view", s.view}, {"path", s.path},   {"dest", s.dest},     {"safety", s.safety}};
}

Json ToJson(const std::vector<Suggestion>& list) { return ListOrNull(list); }

const std::vector<FolderRule>& WindowsFolderRules() {
  static const std::vector<FolderRule> kRules = RulesWhere(&FolderRow::on_windows);
  return kRules;
}

const std::vector<FolderRule>& LinuxFolderRules() {
  static const std::vector<FolderRule> kRules = RulesWhere(&FolderRow::on_linux);
  return kRules;
}

// The mover words sizes the same way.
std::string HumanBytes(std::uint64_t n) { return mover::Human(n); }

std::string SystemDrive(const Env& env) {
  std::string d = env.Get("SystemDrive");
  if (d.empty()) return "C:";
  for (char& c : d)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return d;
}

bool OnDrive(const Sources& src, const std::string& path, const std::string& drive) {
  std::string volume = src.volume_of(path);
  return !volume.empty() && IEquals(volume, drive);
}

std::string BestDest(const Sources& src, const std::vector<Drive>& others, std::uint64_t size) {
  // Saturating, so that no size can wrap round to a small need.
  std::uint64_t need = size;
  for (std::uint64_t extra : {size / 20, kMiB100}) need = need > UINT64_MAX - extra ? UINT64_MAX : need + extra;
  std::string best;
  std::uint64_t best_free = 0;
  bool found = false;
  for (const auto& d : others) {
    if (d.free < need) continue;
    if (found && d.free <= best_free) continue;
    if (!src.check_dest(d.mount)) continue;
    best = d.mount;
    best_free = d.free;
    found = true;
  }
  return best;
}

std::vector<Suggestion> Rank(std::vector<Suggestion> list) {
  std::stable_sort(list.begin(), list.end(), Before);
  if (list.size() > kMaxSuggestions) list.resize(kMaxSuggestions);
  return list;
}

std::vector<Suggestion> CleanupSuggestions(const Sources& src, const Options& opts) {
  if (!IEquals(opts.drive, src.system_drive)) return {};
  std::vector<cleanup::TargetReport> collected;
  std::uint64_t sum = 0;
  std::optional<std::uint64_t> bin;
  for (auto& r : src.cleanup_scan(opts.is_admin)) {
    if (!r.available || r.bytes == 0) continue;
    if (r.id == "recycle-bin") {
      bin = r.bytes;
      continue;
    }
    sum += r.bytes;
    collected.push_back(std::move(r));
  }

  std::vector<Suggestion> out;
  if (sum >= kMiB100) {
    std::stable_sort(collected.begin(), collected.end(),
                     [](const cleanup::TargetReport& a, const cleanup::TargetReport& b) { return a.bytes > b.bytes; });
    std::string named;
    for (std::size_t i = 0; i < collected.size() && i < kNamedTargets; ++i) {
      if (i) named += ", ";
      named += Strf("%s %s", collected[i].name.c_str(), HumanBytes(collected[i].bytes).c_str());
    }
    out.push_back({"cleanup", "Run Cleanup",
                   "Temporary files and caches Windows and apps rebuild when needed: " + named + ".", sum, "cleanup",
                   "cleanup", "", "", "safe"});
  }
  if (bin && *bin >= kMiB100)
    out.push_back({"recycle-bin", "Empty the Recycle Bin",
                   "Files you deleted earlier, across all drives. Emptying it can't be undone, so check it first.",
                   *bin, "cleanup", "cleanup", "", "", "careful"});
  return out;
}

std::vector<Suggestion> AppSuggestions(const Sources& src, const Options& opts) {
  std::vector<Suggestion> moves;
  std::set<std::string> moved_names;
  if (auto installs = Guarded([&] { return std::optional(src.installs()); }); installs && *installs) {
    for (const auto& i : **installs) {
      if (moves.size() >= kMaxMoves) break;
      if (!IEquals(i.drive, opts.drive) || !i.moved_to.empty() || !i.movable || i.size < kGiB1) continue;
      std::string dest = BestDest(src, opts.others, i.size);
      if (dest.empty()) continue;
      moved_names.insert(Lower(i.name));
      moves.push_back({"move:" + i.path, Strf("Move %s to %s", i.name.c_str(), dest.c_str()),
                       Strf("Uses %s on %s. A link is left behind so it keeps working, and you can move it back.",
                            HumanBytes(i.size).c_str(), i.drive.c_str()),
                       i.size, "move", "move", i.path, dest, "safe"});
    }
  }

  std::vector<Suggestion> uninstalls;
  const bool system = IEquals(opts.drive, src.system_drive);
  for (const auto& a : Guarded([&] { return src.apps(); })) {
    if (uninstalls.size() >= kMaxUninstalls) break;
    if (a.shared || a.size < kGiB3 || moved_names.contains(Lower(a.name))) continue;
    if (!(IEquals(a.drive, opts.drive) || (a.drive.empty() && system))) continue;
    uninstalls.push_back({"uninstall:" + a.id, Strf("Uninstall %s if you no longer use it", a.name.c_str()),
                          Strf("Takes %s. Worth removing only if you've stopped using it; its own uninstaller asks you "
                               "to confirm.",
                               HumanBytes(a.size).c_str()),
                          a.size, "uninstall", "apps", "", "", "review"});
  }

  moves.insert(moves.end(), uninstalls.begin(), uninstalls.end());
  return moves;
}

std::vector<Suggestion> FolderSuggestions(const Sources& src, const Options& opts) {
  const std::string profile = src.env->Get(src.profile_var);
  if (profile.empty() || !src.rules) return {};
  const std::string local = src.local_var.empty() ? std::string() : src.env->Get(src.local_var);

  std::vector<Suggestion> out;
  std::mutex mu;
  std::vector<std::function<void()>> jobs;
  for (const FolderRule& rule : *src.rules) {
    std::string folder = rule.path(profile, local);
    if (folder.empty() || !OnDrive(src, folder, opts.drive) || !src.files->Stat(folder)) continue;
    jobs.push_back([&src, &opts, &out, &mu, &rule, folder] {
      Guarded([&] {
        std::uint64_t size = src.size_of(folder, kFolderLimit).bytes;
        if (size < rule.min) return;
        std::string detail = rule.detail;
        if (rule.safety == kReview) {
          std::string dest = BestDest(src, opts.others, size);
          if (!dest.empty()) detail += Strf(" You could also move it to %s.", dest.c_str());
        }
        std::lock_guard lock(mu);
        out.push_back({rule.id, rule.title, std::move(detail), size, rule.action, "", folder, "", rule.safety});
      });
    });
  }
  RunAll(std::move(jobs));
  return out;
}

std::vector<Suggestion> SystemSuggestions(const Sources& src, const Options& opts) {
  if (!IEquals(opts.drive, src.system_drive) || src.system_root.empty()) return {};
  std::vector<Suggestion> out;
  const std::string hiberfil_path = path::Join({src.system_root, "hiberfil.sys"});
  auto hiberfil = src.files->Stat(hiberfil_path);
  // Windows keeps the file open so that not even its attributes can be
  // opened; the folder's own record of it still tells its size.
  if (!hiberfil)
    if (auto entry = src.files->Lstat(hiberfil_path); entry && !entry->link) hiberfil = entry;
  if (hiberfil && hiberfil->size >= kGiB2)
    out.push_back(
        {"hiberfil", "Hibernation file",
         "Windows reserves this space for hibernate and Fast Startup. If you never hibernate, run `powercfg /h "
         "off` in an administrator terminal to free it. This also turns off Fast Startup.",
         hiberfil->size, "manual", "", "", "", "careful"});
  for (std::string_view name : {"Windows.old", "$Windows.~BT"}) {
    std::string folder = path::Join({src.system_root, name});
    if (!src.files->Stat(folder)) continue;
    std::uint64_t size = src.size_of(folder, kFolderLimit).bytes;
    if (size < kMiB100) continue;
    out.push_back({AsciiLower(name), "Leftover from a Windows upgrade",
                   "Remove it with Windows itself: Settings, System, Storage, Temporary files, then tick \"Previous "
                   "Windows installation(s)\". Windows also deletes it automatically after about 10 days.",
                   size, "manual", "", folder, "", "careful"});
  }
  return out;
}

namespace {

// The day of a time in the zone of `now`, as the program lists dates.
std::string DayOf(const Time& t, const Time& now) {
  return FormatRfc3339(Time::FromUnixNanos(t.UnixNanos(), now.offset)).substr(0, 10);
}

bool Inside(const std::string& p, const std::string& folder) {
  return p.size() > folder.size() && p.starts_with(folder) &&
         (path::IsSeparator(folder.back()) || path::IsSeparator(p[folder.size()]));
}

}  // namespace

std::vector<Suggestion> GrowthSuggestions(const Sources& src, const Options& opts) {
  if (!src.snapshots || !src.clock || !src.root_of) return {};
  const std::string root = src.root_of(opts.drive);
  if (root.empty()) return {};
  const std::string folder = path::Clean(root);
  const Time now = src.clock->Now();
  // The newest that can be read, and before it the newest a week old that can.
  std::optional<snapshots::Snapshot> newer, older;
  for (const snapshots::Heading& h : src.snapshots->Headings()) {
    if (h.path != folder || (newer && NanosBetween(h.taken, now) < kGrowthAge)) continue;
    auto s = src.snapshots->Load(h.id);
    if (!s) continue;
    (newer ? older : newer) = std::move(*s);
    if (older) break;
  }
  if (!older) return {};

  std::uint64_t limit = kGiB5;
  if (opts.drive_size > 0) limit = std::min(limit, opts.drive_size / 10);
  std::vector<snapshots::Change> grown;
  const snapshots::Folder& was = older->folders.front();
  const snapshots::Folder& is = newer->folders.front();
  // The root first, then every folder below it, each before what it holds.
  std::vector<snapshots::Change> changes{{folder, was.size, is.size,
                                          static_cast<std::int64_t>(is.size) - static_cast<std::int64_t>(was.size),
                                          snapshots::Kind::Grew}};
  for (snapshots::Change& c : snapshots::Diff(*older, *newer)) changes.push_back(std::move(c));
  for (snapshots::Change& c : changes)
    if (c.change > 0 && static_cast<std::uint64_t>(c.change) > limit) grown.push_back(std::move(c));
  std::vector<Suggestion> out;
  const std::string since = DayOf(older->taken, now), until = DayOf(newer->taken, now);
  for (std::size_t i = 0; i < grown.size(); ++i) {
    const snapshots::Change& c = grown[i];
    if (i + 1 < grown.size() && Inside(grown[i + 1].path, c.path)) continue;  // told by the folder inside
    const auto size = static_cast<std::uint64_t>(c.change);
    out.push_back({"grew:" + c.path,
                   Strf("%s grew by %s since %s", c.path.c_str(), HumanBytes(size).c_str(), since.c_str()),
                   Strf("It took %s in the snapshot of %s and %s in the latest, of %s. Open it in Storage to see "
                        "what grew.",
                        HumanBytes(c.before).c_str(), since.c_str(), HumanBytes(c.after).c_str(), until.c_str()),
                   size, kReview, "storage", c.path, "", kReview});
  }
  std::stable_sort(out.begin(), out.end(), Before);
  if (out.size() > kMaxGrowths) out.resize(kMaxGrowths);
  return out;
}

storage::Size SizeSideBySide(Files& files, const std::string& path, std::chrono::nanoseconds limit,
                             const storage::Ticker& now) {
  const auto deadline = now() + limit;
  auto root = files.Lstat(path);
  if (!root || root->link || !root->dir) return storage::SizeOf(files, path, limit, now);
  auto children = files.List(path);
  if (!children) return storage::SizeOf(files, path, limit, now);

  // Each child is a walk of its own, numbered in name order, and a walk
  // hands folders to workers that wait, so a file of several names counts
  // once however the walks interleave and a home whose weight lies in one
  // folder is still read on every worker.
  storage::Ledger<storage::Anywhere> ledger(files);
  const storage::Deadline stop{deadline, &now};
  std::atomic<std::int64_t> bytes{0};
  std::vector<std::string> walked(children->size());
  for (std::uint32_t top = 0; top < children->size(); ++top) {
    const FileInfo& c = (*children)[top];
    if (c.link) continue;
    std::string child = path::Join({path, c.name});
    if (c.dir)
      walked[top] = std::move(child);
    else if (!storage::MayShare(c) || ledger.Meet(c, {top, 0}, {}, [&] { return child; }))
      bytes += static_cast<std::int64_t>(c.size);
  }
  storage::Pieces pieces(std::move(walked));
  pieces.Run(storage::kMaxMeasurements, [&](const storage::Pieces::Job& job) {
    bytes += storage::MeasureFolder(files, stop, job.path, ledger, job.piece, &pieces).counted.size;
  });
  for (const auto& fix : ledger.Fixes([&](const auto&a, const auto&b) { return pieces.Before(a, b); }))
    bytes += fix.delta.size;
  return storage::Size{static_cast<std::uint64_t>(bytes.load()), !stop.Passed()};
}

std::vector<Suggestion> Suggest(const Sources& src, const Options& opts) {
  std::vector<Suggestion> all;
  std::mutex mu;
  std::vector<std::function<void()>> jobs;
  for (Producer p : {CleanupSuggestions, AppSuggestions, FolderSuggestions, SystemSuggestions, GrowthSuggestions}) {
    jobs.push_back([&, p] {
      auto found = Guarded([&] { return p(src, opts); });
      std::lock_guard lock(mu);
      all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    });
  }
  RunAll(std::move(jobs));
  return Rank(std::move(all));
}

}  // namespace vk::advisor
