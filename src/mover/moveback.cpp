// Moving an install back from the other drive: the junction gives way to a
// verified copy, and only then is the other drive's folder deleted. The
// journal and the marker name the folder on the other drive throughout, so a
// crash never leaves it looking like a leftover while it is the only whole copy.
#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {

vk::Result<MoveResult> MoveBack(Context& ctx, const std::string& path_in, const ProgressFn& progress) {
  auto lock = TRY(TryMoveLock(ctx));
  if (!lock.Held()) return Fail(kBusy);
  Files& files = *ctx.sys.files;
  Volumes& volumes = *ctx.sys.volumes;
  const std::string install = path::Clean(path_in);
  auto report = [&](const char* stage, double percent) {
    if (progress) progress(Progress{path::Base(install), stage, percent});
  };
  report("checking", 0);
  RecoverHeld(ctx);
  if (ctx.settings_dir.empty()) return Fail(kNoSettingsFolder);
  if (StillFinishing(ctx, install)) return Fail(kStillFinishing);

  auto info = files.Lstat(install);
  if (!info || !info->link) return Fail("that install isn't currently moved");
  const std::string far = LinkTarget(ctx, install);
  if (far.empty()) return Fail("couldn't read where the install was moved to");
  if (!files.Stat(far))
    return Fail(Strf("the drive holding this program (%s) isn't available. Reconnect it, then try again",
                     volumes.VolumeName(far).c_str()));
  // Only a copy the mover made for this very install comes back: a junction
  // to anywhere else (a drive's root, Documents) is not a moved program.
  AdoptMoves(ctx, Enumerate(ctx));
  const auto moved = ReadMarker(ctx, far);
  if (!InHoldFolder(ctx, far) || !moved || !IEquals(moved->install, install))
    return Fail("that install wasn't moved by Veskari, so it can't be moved back");
  if (auto running = RunningFrom(ctx, far); !running.empty()) return Fail(CloseThese(running));
  const Stats before = DirStats(files, far);
  const std::uint64_t bytes = before.bytes;
  const std::string drive = volumes.VolumeName(install);
  auto free = volumes.FreeBytes(volumes.Root(drive));
  if (!free || *free < bytes + bytes / 50 + 104'857'600)
    return Fail(Strf("not enough free space on %s (needs %s)", drive.c_str(), Human(bytes).c_str()));

  const std::string id = TRY(NewId(ctx));
  const Marker as_moved{id, install, kMoveOperation};
  if (auto marked = WriteMarker(ctx, far, Marker{id, install, kMoveBackOperation}); !marked) {
    (void)WriteMarker(ctx, far, *moved);
    return Fail(Wrap("couldn't record the move", marked.error()));
  }
  JournalEntry journal{{}, id, kMoveBackOperation, install, far, {}, kStepCopying, {}, {}, {}};
  if (auto recorded = WriteJournal(ctx, journal); !recorded) {
    (void)WriteMarker(ctx, far, as_moved);
    return Fail(Wrap("couldn't record the move", recorded.error()));
  }
  if (auto removed = files.Remove(install); !removed) {
    DropJournal(ctx, journal);
    (void)WriteMarker(ctx, far, as_moved);
    return Fail(Wrap("couldn't remove the link", removed.error()));
  }
  // Until the copy back is proven, a failure puts the junction back so the
  // program keeps running from the other drive; what cannot be done stays in
  // the journal for the next start.
  auto restore = [&] {
    if (!WriteDecision(ctx, journal, kKeepDest)) return;
    if (!DeleteHeld(ctx, far, install) || !MakeJunction(ctx, install, far)) return;
    DropJournal(ctx, journal);
    (void)WriteMarker(ctx, far, as_moved);
  };
  if (auto copied = Robocopy(ctx, far, install, bytes, [&](double p) { report("copying", p); }); !copied) {
    restore();
    return Fail(copied.error());
  }
  report("verifying", 100);
  Stats copy = DirStats(files, install);
  Stats far_now = DirStats(files, far);  // a file added there meanwhile would be lost with it
  if (copy.bytes != bytes || copy.files != before.files || far_now.bytes != bytes || far_now.files != before.files ||
      !HoldsAllOf(files, install, far)) {
    restore();
    return Fail(Strf("copy didn't match (%lld of %lld files); the install is still on the other drive",
                     static_cast<long long>(copy.files), static_cast<long long>(before.files)));
  }
  if (auto decided = WriteDecision(ctx, journal, kKeepInstall); !decided) {
    restore();
    return Fail(decided.error());
  }
  report("cleaning", 100);
  MoveResult result{install, bytes, {}};
  if (!files.RemoveAll(far))
    result.warning = Strf("Moved back, but couldn't delete %s. Remove it yourself to free the space.", far.c_str());
  // What could not be deleted is all back at the install path: it becomes a
  // leftover the page offers, so the marker goes whatever happened.
  DropJournal(ctx, journal);
  DropMarker(ctx, far);
  report("done", 100);
  return result;
}

}  // namespace vk::mover
