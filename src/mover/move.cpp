// Moving an install to another drive: copy, verify, swap the folder for a
// junction, then delete the old copy. Until the swap the source is untouched;
// every failure after the copy began undoes what was done.
#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "base/workers.h"
#include "mover/mover_internal.h"
#include "platform/commands.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

constexpr std::uint64_t kSpareBytes = 104'857'600;  // 100 MiB beyond the copy and its 2 %

}  // namespace

Json ToJson(const Progress& p) { return {{"name", p.name}, {"stage", p.stage}, {"percent", p.percent}}; }

Json ToJson(const MoveResult& r) {
  Json out = {{"dest", r.dest}, {"bytes", r.bytes}};
  if (!r.warning.empty()) out["warning"] = r.warning;
  return out;
}

std::string Human(std::uint64_t n) {
  if (n < 1024) return Strf("%llu B", static_cast<unsigned long long>(n));
  double v = static_cast<double>(n);
  int unit = 0;
  while (v >= 1024 && unit < 4) {
    v /= 1024;
    ++unit;
  }
  return Strf("%.1f %cB", v, "KMGT"[unit - 1]);
}

std::string LastLine(std::string_view output) {
  std::string_view rest = TrimSpace(output);
  std::string_view last;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = TrimSpace(rest.substr(0, nl));
    if (!line.empty()) last = line;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return last.empty() ? "unknown error" : std::string(last);
}

Status CheckDestVolume(Context& ctx, const std::string& root) {
  switch (ctx.sys.volumes->TypeOf(root)) {
    case DriveType::Removable:
    case DriveType::CdRom:
      return Fail(
          Strf("%s is a removable drive. The program would stop working whenever it is unplugged", root.c_str()));
    case DriveType::Remote:
      return Fail(Strf("%s is a network drive. The program would stop working whenever the network is unavailable",
                       root.c_str()));
    default:
      break;
  }
  auto fs = ctx.sys.volumes->FileSystem(root);
  if (!fs) return Fail(Strf("couldn't read drive %s: %s", root.c_str(), fs.error().message.c_str()), fs.error().code);
  if (IEquals(*fs, "NTFS") || IEquals(*fs, "ReFS")) return {};
  return Fail(Strf("%s is formatted as %s, which can't keep the program's file permissions. Use an NTFS drive",
                   root.c_str(), fs->c_str()));
}

Status CheckDest(Context& ctx, const std::string& mount) { return CheckDestVolume(ctx, ctx.sys.volumes->Root(mount)); }

vk::Result<std::string> ChooseDest(Context& ctx, const std::string& base) {
  Files& files = *ctx.sys.files;
  // A folder that is there already is never reused, whatever it holds: it may
  // be another account's move, or its only copy. A name that a marker or a
  // record holds is taken too, though its folder is gone or not made yet.
  const auto journaled = JournaledFolders(ctx);
  for (int i = 1; i <= 20; ++i) {
    std::string candidate = i == 1 ? base : Strf("%s (%d)", base.c_str(), i);
    if (Exists(files, candidate) || Exists(files, MarkerPath(candidate))) continue;
    if (std::any_of(journaled.begin(), journaled.end(), [&](const std::string& p) { return IEquals(p, candidate); }))
      continue;
    return candidate;
  }
  return Fail(Strf("%s and similar folders already exist; remove them and try again", base.c_str()));
}

std::string AsideName(Files& files, const std::string& source) {
  std::string aside = source + kAsideSuffix;
  for (int i = 2; Exists(files, aside); ++i) aside = Strf("%s%s%d", source.c_str(), kAsideSuffix, i);
  return aside;
}

Status Robocopy(Context& ctx, const std::string& src, const std::string& dst, std::uint64_t total,
                const std::function<void(double)>& on_percent) {
  Command c;
  c.program = "robocopy";
  c.args = {src,    dst,     "/E",   "/COPY:DATSO", "/DCOPY:DAT", "/XJ",  "/R:1",
            "/W:1", "/MT:8", "/NFL", "/NDL",        "/NJH",       "/NJS", "/NP"};
  // A copier outliving a killed Veskari would write into a folder that recovery deletes.
  c.ends_with_caller = true;
  vk::Result<CommandResult> ran;
  {
    Files& files = *ctx.sys.files;
    Every ticker(ctx.tick, [&files, &dst, total, &on_percent] {
      if (total != 0 && on_percent) {
        double done = static_cast<double>(DirStats(files, dst).bytes) * 100.0 / static_cast<double>(total);
        on_percent(std::min(99.0, done));
      }
      return true;
    });
    ran = ctx.sys.commands->Run(c);
  }  // the progress worker has ended here
  if (!ran) return Fail(ran.error());
  if (ran->exit_code >= 8) return Fail("copy failed: " + LastLine(ran->output));
  return {};
}

Status MakeJunction(Context& ctx, const std::string& link, const std::string& target) {
  return ctx.sys.volumes->MakeLink(link, target);
}

namespace {

// What the checks found: where the program goes and how much it holds.
struct MovePlan {
  std::string source;       // the install folder
  std::string name;         // its base name
  std::string drive;        // the destination's volume name
  std::string destination;  // the new folder under the drive's "Moved Programs"
  Stats before;             // the source, measured before copying
};

vk::Result<MovePlan> CheckMove(Context& ctx, const std::string& source, const std::string& dest) {
  Files& files = *ctx.sys.files;
  Volumes& volumes = *ctx.sys.volumes;
  MovePlan plan{source, path::Base(source), {}, {}, {}};
  auto info = files.Lstat(source);
  if (!info || !info->dir || info->link)
    return Fail("that folder isn't a regular install folder (already moved, or missing)");

  auto installs = Enumerate(ctx);
  auto found =
      std::find_if(installs.begin(), installs.end(), [&](const Install& i) { return IEquals(i.path, source); });
  if (found == installs.end()) return Fail("that folder isn't a program Windows lists as installed");
  if (!found->movable) return Fail("this install can't be moved: " + found->reason);

  plan.drive = volumes.VolumeName(dest);
  if (plan.drive.empty() || IEquals(plan.drive, volumes.VolumeName(source))) return Fail("choose a different drive");
  const std::string root = volumes.Root(plan.drive);
  if (root.empty() || !files.Stat(root)) return Fail(Strf("drive %s isn't available", plan.drive.c_str()));
  TRY_STATUS(CheckDestVolume(ctx, root));
  plan.destination = TRY(ChooseDest(ctx, path::Join({root, kMovedPrograms, plan.name})));

  if (auto running = RunningFrom(ctx, source); !running.empty()) return Fail(CloseThese(running));
  plan.before = DirStatsLinks(files, source);
  if (plan.before.links) return Fail("this install contains links to other folders, which can't be moved safely");
  const std::uint64_t bytes = plan.before.bytes;
  auto free = volumes.FreeBytes(root);
  if (!free || *free < bytes + bytes / 50 + kSpareBytes)
    return Fail(Strf("not enough free space on %s (needs %s)", plan.drive.c_str(), Human(bytes).c_str()));
  return plan;
}

// Gives the move up while the install is still in place: the copy goes once
// proven to hold nothing the install lacks, and that is on record first.
// Whatever cannot be done stays in the journal for recovery.
void GiveUp(Context& ctx, JournalEntry& journal) {
  if (!WriteDecision(ctx, journal, kKeepInstall)) return;
  if (!DeleteHeld(ctx, journal.install, journal.dest)) return;
  DropJournal(ctx, journal);
  DropMarker(ctx, journal.dest);
}

// Copies and verifies; on failure the copy is given up and the source was never touched.
Status CopyAndVerify(Context& ctx, const MovePlan& plan, JournalEntry& journal,
                     const std::function<void(const char*, double)>& report) {
  Files& files = *ctx.sys.files;
  Status copied = files.MakeDirs(path::Dir(plan.destination));
  if (copied)
    copied = Robocopy(ctx, plan.source, plan.destination, plan.before.bytes,
                      [&](double percent) { report("copying", percent); });
  if (!copied) {
    GiveUp(ctx, journal);
    return copied;
  }
  report("verifying", 100);
  // The source is measured again too: a file added behind the copy's back
  // would otherwise be lost with the old copy.
  Stats copy = DirStats(files, plan.destination);
  Stats source_now = DirStats(files, plan.source);
  if (copy.bytes != plan.before.bytes || copy.files != plan.before.files || source_now.bytes != plan.before.bytes ||
      source_now.files != plan.before.files) {
    GiveUp(ctx, journal);
    return Fail(Strf("copy didn't match the original (%lld of %lld files); nothing was changed",
                     static_cast<long long>(copy.files), static_cast<long long>(plan.before.files)));
  }
  return {};
}

// Puts the source back in place of the junction and gives the move up; false
// when the source cannot return, and the journal stays for recovery.
bool UndoSwap(Context& ctx, JournalEntry& journal, bool link_made) {
  Files& files = *ctx.sys.files;
  if (link_made && !files.Remove(journal.install)) return false;
  if (!files.Rename(journal.aside, journal.install)) return false;
  GiveUp(ctx, journal);
  return true;
}

// The source goes aside and a junction to the copy takes its place, read back
// before anything is deleted. On failure the source returns and the copy goes.
Status Swap(Context& ctx, const MovePlan& plan, JournalEntry& journal) {
  Files& files = *ctx.sys.files;
  const std::string& source = plan.source;
  JournalEntry swapping = journal;
  swapping.aside = AsideName(files, source);
  swapping.step = kStepSwapping;
  if (auto recorded = WriteJournal(ctx, swapping); !recorded) {
    GiveUp(ctx, journal);
    return Fail(Wrap("couldn't record the move", recorded.error()));
  }
  journal = std::move(swapping);
  if (auto moved = files.Rename(source, journal.aside); !moved) {
    GiveUp(ctx, journal);
    return Fail(Wrap("couldn't take over the original folder (is something using it, or do you need admin rights?)",
                     moved.error()));
  }
  if (auto linked = MakeJunction(ctx, source, plan.destination); !linked) {
    UndoSwap(ctx, journal, false);
    return Fail(Wrap("couldn't create the link", linked.error()));
  }
  auto read = files.List(source);
  if (read && !SameFolder(ctx, LinkTarget(ctx, source), plan.destination))
    read = Fail(Strf("the link at %s leads elsewhere", source.c_str()));
  if (!read) {
    UndoSwap(ctx, journal, true);
    return Fail(Wrap("link check failed, restored the original", read.error()));
  }
  return {};
}

}  // namespace

vk::Result<MoveResult> Move(Context& ctx, const std::string& path_in, const std::string& dest,
                            const ProgressFn& progress) {
  auto lock = TRY(TryMoveLock(ctx));
  if (!lock.Held()) return Fail(kBusy);
  const std::string source = path::Clean(path_in);
  auto report = [&](const char* stage, double percent) {
    if (progress) progress(Progress{path::Base(source), stage, percent});
  };
  report("checking", 0);
  RecoverHeld(ctx);
  if (ctx.settings_dir.empty()) return Fail(kNoSettingsFolder);
  if (StillFinishing(ctx, source)) return Fail(kStillFinishing);

  const MovePlan plan = TRY(CheckMove(ctx, source, dest));
  // The marker first: from the first record on, the copy is known for the
  // program's, and a record that it does not confirm is never acted on.
  const std::string id = TRY(NewId(ctx));
  if (auto marked = WriteMarker(ctx, plan.destination, Marker{id, source, kMoveOperation}); !marked) {
    DropMarker(ctx, plan.destination);
    return Fail(Wrap("couldn't record the move", marked.error()));
  }
  JournalEntry journal{{}, id, kMoveOperation, source, plan.destination, {}, kStepCopying, {}, {}, {}};
  if (auto recorded = WriteJournal(ctx, journal); !recorded) {
    DropMarker(ctx, plan.destination);
    return Fail(Wrap("couldn't record the move", recorded.error()));
  }
  TRY_STATUS(CopyAndVerify(ctx, plan, journal, report));

  report("switching", 100);
  TRY_STATUS(Swap(ctx, plan, journal));

  // The junction reads back. The old folder goes only once the copy is
  // proven, right now, to hold every byte of it, and that is on record.
  if (!HoldsAllOf(*ctx.sys.files, plan.destination, journal.aside)) {
    UndoSwap(ctx, journal, true);
    return Fail("copy didn't match the original; nothing was changed");
  }
  if (auto decided = WriteDecision(ctx, journal, kKeepDest); !decided) {
    UndoSwap(ctx, journal, true);
    return Fail(decided.error());
  }
  report("cleaning", 100);
  MoveResult result{plan.destination, plan.before.bytes, {}};
  if (!ctx.sys.files->RemoveAll(journal.aside))
    result.warning = Strf("Moved, but part of the old copy couldn't be deleted. Remove %s yourself to free the space.",
                          journal.aside.c_str());
  DropJournal(ctx, journal);
  report("done", 100);
  return result;
}

}  // namespace vk::mover
