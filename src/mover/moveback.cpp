// Moving an install back from the other drive: the junction gives way to a
// verified copy, and only then is the other drive's folder deleted. The
// journal names the folder on the other drive throughout, so a crash never
// leaves it looking like a leftover while it is the only whole copy.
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
  if (JournaledFolders(ctx).contains(Lower(install))) return Fail(kStillFinishing);

  auto info = files.Lstat(install);
  if (!info || !info->link) return Fail("that install isn't currently moved");
  const std::string far = LinkTarget(ctx, install);
  if (far.empty()) return Fail("couldn't read where the install was moved to");
  if (!files.Stat(far))
    return Fail(Strf("the drive holding this program (%s) isn't available. Reconnect it, then try again",
                     volumes.VolumeName(far).c_str()));
  if (auto running = RunningFrom(ctx, far); !running.empty()) return Fail(CloseThese(running));
  const Stats before = DirStats(files, far);
  const std::uint64_t bytes = before.bytes;
  const std::string drive = volumes.VolumeName(install);
  auto free = volumes.FreeBytes(volumes.Root(drive));
  if (!free || *free < bytes + bytes / 50 + 104'857'600)
    return Fail(Strf("not enough free space on %s (needs %s)", drive.c_str(), Human(bytes).c_str()));

  JournalEntry journal{{}, kMoveBackOperation, install, far, {}, kStepCopying, {}};
  if (auto recorded = WriteJournal(ctx, journal); !recorded)
    return Fail(Wrap("couldn't record the move", recorded.error()));
  if (auto removed = files.Remove(install); !removed) {
    DropJournal(ctx, journal);
    return Fail(Wrap("couldn't remove the link", removed.error()));
  }
  // Until the copy is verified, a failure puts the junction back so the
  // program keeps running; when even that fails, the journal stays and the
  // next start does it.
  auto restore = [&] {
    if (files.RemoveAll(install) && MakeJunction(ctx, install, far)) DropJournal(ctx, journal);
  };
  if (auto copied = Robocopy(ctx, far, install, bytes, [&](double p) { report("copying", p); }); !copied) {
    restore();
    return Fail(copied.error());
  }
  report("verifying", 100);
  Stats copy = DirStats(files, install);
  Stats far_now = DirStats(files, far);  // a file added there meanwhile would be lost with it
  if (copy.bytes != bytes || copy.files != before.files || far_now.bytes != bytes || far_now.files != before.files) {
    restore();
    return Fail(Strf("copy didn't match (%lld of %lld files); the install is still on the other drive",
                     static_cast<long long>(copy.files), static_cast<long long>(before.files)));
  }

  journal.step = kStepCleaning;
  (void)WriteJournal(ctx, journal);
  report("cleaning", 100);
  MoveResult result{install, bytes, {}};
  if (!files.RemoveAll(far))
    result.warning = Strf("Moved back, but couldn't delete %s. Remove it yourself to free the space.", far.c_str());
  (void)files.Remove(path::Dir(far));  // only an empty folder goes
  DropJournal(ctx, journal);
  report("done", 100);
  return result;
}

}  // namespace vk::mover
