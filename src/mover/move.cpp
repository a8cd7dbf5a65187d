// Moving an install to another drive: copy, verify, swap the folder for a
// junction, then delete the old copy. Until the swap the source is untouched;
// every failure after the copy began undoes what was done.
#include <algorithm>
#include <condition_variable>
#include <stop_token>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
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

bool IsPartialCopyOf(Files& files, const std::string& candidate, const std::string& source) {
  bool partial = true;
  const std::string root = path::Clean(candidate);
  (void)files.Walk(root, WalkOrder::Any, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (err) return WalkStep::Continue;
    if (e.link) {
      partial = false;
      return WalkStep::Stop;
    }
    if (e.dir) return WalkStep::Continue;
    std::string full = dir;
    JoinName(full, e.name);
    std::string rel = full.size() > root.size() ? full.substr(root.size() + 1) : std::string();
    if (rel.empty() || !files.Lstat(path::Join({source, rel}))) {
      partial = false;
      return WalkStep::Stop;
    }
    return WalkStep::Continue;
  });
  return partial;
}

vk::Result<std::string> ChooseDest(Context& ctx, const std::string& base, const std::string& source) {
  Files& files = *ctx.sys.files;
  // A folder another install's junction leads to, or one a move under way
  // names, is never reused, whatever it holds.
  std::set<std::string> in_use = LinkedTargets(ctx);
  in_use.merge(JournaledFolders(ctx));
  for (int i = 1; i <= 20; ++i) {
    std::string candidate = i == 1 ? base : Strf("%s (%d)", base.c_str(), i);
    auto info = files.Lstat(candidate);
    if (!info) return candidate;
    if (in_use.contains(Lower(candidate))) continue;
    if (info->dir && !info->link && IsPartialCopyOf(files, candidate, source)) return candidate;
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
    auto tick = ctx.tick;
    std::jthread ticker([&files, &dst, total, tick, &on_percent](std::stop_token stop) {
      std::mutex mu;
      std::condition_variable_any cv;
      for (;;) {
        {
          std::unique_lock lock(mu);
          cv.wait_for(lock, stop, tick, [] { return false; });
        }
        if (stop.stop_requested()) return;
        if (total == 0 || !on_percent) continue;
        double done = static_cast<double>(DirStats(files, dst).bytes) * 100.0 / static_cast<double>(total);
        on_percent(std::min(99.0, done));
      }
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
  plan.destination = TRY(ChooseDest(ctx, path::Join({root, kMovedPrograms, plan.name}), source));

  if (auto running = RunningFrom(ctx, source); !running.empty()) return Fail(CloseThese(running));
  plan.before = DirStatsLinks(files, source);
  if (plan.before.links) return Fail("this install contains links to other folders, which can't be moved safely");
  const std::uint64_t bytes = plan.before.bytes;
  auto free = volumes.FreeBytes(root);
  if (!free || *free < bytes + bytes / 50 + kSpareBytes)
    return Fail(Strf("not enough free space on %s (needs %s)", plan.drive.c_str(), Human(bytes).c_str()));
  return plan;
}

// Copies and verifies; on failure the copy is deleted and the source was never touched.
Status CopyAndVerify(Context& ctx, const MovePlan& plan, const std::function<void(const char*, double)>& report) {
  Files& files = *ctx.sys.files;
  TRY_STATUS(files.MakeDirs(path::Dir(plan.destination)));
  if (auto copied = Robocopy(ctx, plan.source, plan.destination, plan.before.bytes,
                             [&](double percent) { report("copying", percent); });
      !copied) {
    (void)files.RemoveAll(plan.destination);
    return copied;
  }
  report("verifying", 100);
  // The source is measured again too: a file added behind the copy's back
  // would otherwise be lost with the old copy.
  Stats copy = DirStats(files, plan.destination);
  Stats source_now = DirStats(files, plan.source);
  if (copy.bytes != plan.before.bytes || copy.files != plan.before.files || source_now.bytes != plan.before.bytes ||
      source_now.files != plan.before.files) {
    (void)files.RemoveAll(plan.destination);
    return Fail(Strf("copy didn't match the original (%lld of %lld files); nothing was changed",
                     static_cast<long long>(copy.files), static_cast<long long>(plan.before.files)));
  }
  return {};
}

// The source goes aside and a junction to the copy takes its place, read back
// before anything is deleted. On failure the source returns and the copy goes.
Status Swap(Context& ctx, const MovePlan& plan, JournalEntry& journal) {
  Files& files = *ctx.sys.files;
  const std::string& source = plan.source;
  journal.aside = AsideName(files, source);
  journal.step = kStepSwapping;
  if (auto recorded = WriteJournal(ctx, journal); !recorded) {
    (void)files.RemoveAll(plan.destination);
    return Fail(Wrap("couldn't record the move", recorded.error()));
  }
  // The journal stays when the source cannot be put back: the next start does it.
  auto undo = [&](bool link_made) {
    if (link_made && !files.Remove(source)) return;
    if (!files.Rename(journal.aside, source)) return;
    (void)files.RemoveAll(plan.destination);
    DropJournal(ctx, journal);
  };
  if (auto moved = files.Rename(source, journal.aside); !moved) {
    (void)files.RemoveAll(plan.destination);
    DropJournal(ctx, journal);
    return Fail(Wrap("couldn't take over the original folder (is something using it, or do you need admin rights?)",
                     moved.error()));
  }
  if (auto linked = MakeJunction(ctx, source, plan.destination); !linked) {
    undo(false);
    return Fail(Wrap("couldn't create the link", linked.error()));
  }
  auto read = files.List(source);
  if (read && !IEquals(LinkTarget(ctx, source), plan.destination))
    read = Fail(Strf("the link at %s leads elsewhere", source.c_str()));
  if (!read) {
    undo(true);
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
  if (JournaledFolders(ctx).contains(Lower(source))) return Fail(kStillFinishing);

  const MovePlan plan = TRY(CheckMove(ctx, source, dest));
  JournalEntry journal{{}, kMoveOperation, source, plan.destination, {}, kStepCopying, {}};
  if (auto recorded = WriteJournal(ctx, journal); !recorded)
    return Fail(Wrap("couldn't record the move", recorded.error()));
  if (auto copied = CopyAndVerify(ctx, plan, report); !copied) {
    DropJournal(ctx, journal);
    return Fail(copied.error());
  }

  report("switching", 100);
  TRY_STATUS(Swap(ctx, plan, journal));

  // The junction reads back: from here the move stands.
  journal.step = kStepCleaning;
  (void)WriteJournal(ctx, journal);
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
