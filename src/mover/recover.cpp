// Recovery: a move or move back that a crash cut off is finished or rolled
// back from what is on disk, so that the program's files end whole at its
// install path (directly or through its junction). It decides once which copy
// stays, writes that down, and only then deletes the other; a recovery cut
// off in turn continues that decision instead of judging a half-deleted tree.
#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

// Recovery could not finish: the entry stays, saying where the files are.
void Keep(Context& ctx, JournalEntry& e, std::string reason) {
  e.reason = std::move(reason);
  (void)WriteJournal(ctx, e);
}

bool IsRealFolder(Files& files, const std::string& p) {
  auto info = files.Lstat(p);
  return info && info->dir && !info->link;
}

bool DriveThere(Context& ctx, const std::string& p) {
  std::string root = ctx.sys.volumes->Root(ctx.sys.volumes->VolumeName(p));
  return !root.empty() && ctx.sys.files->Stat(root).has_value();
}

void FinishMove(Context& ctx, JournalEntry& e) {
  Files& files = *ctx.sys.files;
  const std::string& install = e.install;
  const std::string& copy = e.dest;
  auto at = files.Lstat(install);
  const bool install_folder = at && at->dir && !at->link;
  const bool linked = at && at->link && SameFolder(ctx, LinkTarget(ctx, install), copy);
  const bool link_works = linked && files.Stat(install).has_value();
  const bool aside_there = !e.aside.empty() && Exists(files, e.aside);
  const std::string retry = "Start Veskari again to retry.";

  // The folder at the install path stays; the copy goes.
  auto roll_back = [&] {
    const std::string left =
        Strf("The program is whole at %s, but its copy in %s is still there. ", install.c_str(), copy.c_str());
    if (!DriveThere(ctx, copy))
      return Keep(ctx, e, left + "Reconnect that drive and start Veskari again to remove it.");
    if (e.keep.empty())
      if (auto decided = WriteDecision(ctx, e, kKeepInstall); !decided) return Keep(ctx, e, left + retry);
    if (auto deleted = DeleteHeld(ctx, install, copy); !deleted)
      return Keep(ctx, e, left + "Delete it yourself once you have checked the program works.");
    DropJournal(ctx, e);
    DropMarker(ctx, copy);
  };
  // The copy stays behind the junction; the old folder goes.
  auto stand = [&] {
    const std::string left =
        Strf("The program runs from %s, but its old folder %s is still there. ", copy.c_str(), e.aside.c_str());
    if (e.keep.empty())
      if (auto decided = WriteDecision(ctx, e, kKeepDest); !decided) return Keep(ctx, e, left + retry);
    if (aside_there)
      if (auto deleted = DeleteHeld(ctx, copy, e.aside); !deleted)
        return Keep(ctx, e, left + "Delete it yourself once you have checked the program works.");
    DropJournal(ctx, e);
  };

  if (e.keep == kKeepDest) {
    if (!at && IsRealFolder(files, copy)) {
      // The junction went missing after the decision: the copy is the one kept.
      if (!MakeJunction(ctx, install, copy))
        return Keep(ctx, e,
                    Strf("Veskari couldn't finish moving this program. Its files are in %s. ", copy.c_str()) + retry);
      return stand();
    }
    if (link_works) return stand();
    return Keep(ctx, e,
                Strf("Veskari moved this program to %s, which isn't available now. Reconnect that drive and start "
                     "Veskari again to finish.",
                     copy.c_str()));
  }
  if (install_folder && !aside_there) return roll_back();
  if (e.keep.empty() && link_works && aside_there) {
    if (HoldsAllOf(files, copy, e.aside)) return stand();
    // The copy isn't whole: the original returns, and then the copy goes;
    // but only an original that holds the copy's files is let back in.
    if (!HoldsAllOf(files, e.aside, copy))
      return Keep(ctx, e,
                  Strf("Veskari couldn't finish moving this program: both %s and %s hold files the other doesn't. "
                       "Keep the one that works and delete the other yourself.",
                       copy.c_str(), e.aside.c_str()));
    if (files.Remove(install) && files.Rename(e.aside, install)) return roll_back();
  } else if (e.keep.empty() && linked && !aside_there) {
    DropJournal(ctx, e);  // the move stands and nothing is left to delete
    return;
  } else if (install_folder) {
    return Keep(ctx, e,
                Strf("Veskari couldn't finish moving this program: both %s and %s hold its files. Keep the one "
                     "that works and delete the other yourself.",
                     install.c_str(), e.aside.c_str()));
  }
  if (aside_there)
    return Keep(ctx, e,
                Strf("Veskari couldn't put this program back. Its files are in %s. Close anything using them and "
                     "start Veskari again, or rename that folder to %s yourself.",
                     e.aside.c_str(), install.c_str()));
  Keep(ctx, e,
       Strf("Veskari couldn't finish moving this program. Its files are in %s. Start Veskari again to retry, or "
            "move that folder back to %s yourself.",
            copy.c_str(), install.c_str()));
}

void FinishMoveBack(Context& ctx, JournalEntry& e) {
  Files& files = *ctx.sys.files;
  const std::string& install = e.install;
  const std::string& far = e.dest;
  auto at = files.Lstat(install);
  const bool install_folder = at && at->dir && !at->link;
  const bool linked = at && at->link && SameFolder(ctx, LinkTarget(ctx, install), far);
  const std::string far_files =
      Strf("Veskari couldn't finish moving this program back. Its files are in %s. ", far.c_str());
  const std::string retry = far_files + "Start Veskari again to retry.";
  const std::string reconnect = far_files + "That drive isn't available now: reconnect it and start Veskari again.";

  // The files stay on the other drive behind the junction; the copy back goes.
  auto stay_far = [&] {
    if (!IsRealFolder(files, far)) return Keep(ctx, e, reconnect);
    if (e.keep.empty())
      if (auto decided = WriteDecision(ctx, e, kKeepDest); !decided) return Keep(ctx, e, retry);
    if (!linked) {
      if (at)
        if (auto deleted = DeleteHeld(ctx, far, install); !deleted)
          return Keep(ctx, e,
                      far_files + Strf("%s holds files that aren't there too, so Veskari left both as they are.",
                                       install.c_str()));
      if (!MakeJunction(ctx, install, far)) return Keep(ctx, e, retry);
    }
    DropJournal(ctx, e);
    (void)WriteMarker(ctx, far, Marker{e.id, install, kMoveOperation});  // moved, as before
  };
  // The files are back at the install path; the other drive's folder goes.
  auto back_done = [&] {
    if (e.keep.empty())
      if (auto decided = WriteDecision(ctx, e, kKeepInstall); !decided) return Keep(ctx, e, retry);
    if (auto deleted = DeleteHeld(ctx, install, far); !deleted)
      return Keep(ctx, e,
                  Strf("The program is back at %s, but %s holds files that aren't there too, so Veskari kept it. "
                       "Delete it yourself once you have checked the program works.",
                       install.c_str(), far.c_str()));
    DropJournal(ctx, e);
    DropMarker(ctx, far);
  };

  if (e.keep == kKeepInstall) return install_folder ? back_done() : Keep(ctx, e, retry);
  if (e.keep == kKeepDest) return stay_far();
  if (linked) {
    // The junction never went, or was put back.
    DropJournal(ctx, e);
    (void)WriteMarker(ctx, far, Marker{e.id, install, kMoveOperation});
    return;
  }
  if (at && !install_folder) return Keep(ctx, e, retry);
  if (!IsRealFolder(files, far)) return Keep(ctx, e, reconnect);
  if (install_folder && HoldsAllOf(files, install, far)) return back_done();
  stay_far();
}

// The records this process has not tried yet.
std::vector<JournalEntry> Untried(Context& ctx, bool mark) {
  auto entries = TrustedJournal(ctx);
  if (ctx.recovery)
    std::erase_if(entries, [&](const JournalEntry& e) {
      return mark ? !ctx.recovery->FirstTry(e.id) : ctx.recovery->Tried(e.id);
    });
  return entries;
}

}  // namespace

void PutBack(Context& ctx, JournalEntry& e) {
  // Once the old copy is being deleted it may be partial: it never goes back.
  if (e.operation != kMoveOperation || e.aside.empty() || e.step == kStepCleaning) return;
  Files& files = *ctx.sys.files;
  if (!IsRealFolder(files, e.aside)) return;
  if (auto at_install = files.Lstat(e.install)) {
    // Only what the swap itself leaves: a junction's folder not yet a junction, or one that leads nowhere.
    auto listed = at_install->dir ? files.List(e.install) : vk::Result<std::vector<FileInfo>>();
    const bool empty_folder = at_install->dir && listed && listed->empty();
    const bool broken_link = at_install->link && !files.Stat(e.install);
    if (!empty_folder && !broken_link) return;
    if (!files.Remove(e.install)) return;
  }
  (void)files.Rename(e.aside, e.install);
}

void Finish(Context& ctx, JournalEntry& e) {
  if (e.operation == kMoveOperation) {
    FinishMove(ctx, e);
  } else {
    FinishMoveBack(ctx, e);
  }
}

void RecoverHeld(Context& ctx) {
  auto entries = Untried(ctx, true);
  for (auto& e : entries) PutBack(ctx, e);
  for (auto& e : entries) Finish(ctx, e);
}

void Recover(Context& ctx) {
  if (Untried(ctx, false).empty()) return;
  auto lock = TryMoveLock(ctx);
  if (!lock || !lock->Held()) return;  // that move is alive, or nothing can be proven now
  auto entries = Untried(ctx, true);   // as they are now that no one else can change them
  for (auto& e : entries) PutBack(ctx, e);
  auto held = std::make_shared<MoveLock>(std::move(*lock));
  std::function<void()> finish = [ctx, entries, held]() mutable {
    for (auto& e : entries) Finish(ctx, e);
    held.reset();
  };
  if (ctx.recovery) {
    ctx.recovery->Run(std::move(finish));
  } else {
    finish();
  }
}

bool Unfinished(Context& ctx) { return !ReadJournal(ctx).empty(); }

bool Busy(Context& ctx) {
  if (ctx.settings_dir.empty()) return false;
  if (Unfinished(ctx)) return true;
  auto lock = TryMoveLock(ctx);
  return lock && !lock->Held();
}

}  // namespace vk::mover
