// Moving an install back from the other drive: the junction gives way to a
// verified copy, and only then is the other drive's folder deleted.
#include "base/paths.h"
#include "base/text.h"
#include "mover/mover.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {

vk::Result<Result> MoveBack(Context& ctx, const std::string& path_in, const ProgressFn& progress) {
  auto lock = TryMoveLock();
  if (!lock.owns_lock()) return Fail(kBusy);
  Files& files = *ctx.sys.files;
  Volumes& volumes = *ctx.sys.volumes;
  const std::string l = path::Clean(path_in);
  const std::string n = path::Base(l);
  auto report = [&](const char* stage, double percent) {
    if (progress) progress(Progress{n, stage, percent});
  };
  report("checking", 0);

  auto info = files.Lstat(l);
  if (!info || !info->link) return Fail("that install isn't currently moved");
  const std::string t = LinkTarget(ctx, l);
  if (t.empty()) return Fail("couldn't read where the install was moved to");
  if (!files.Stat(t))
    return Fail(Strf("the drive holding this program (%s) isn't available. Reconnect it, then try again",
                     volumes.VolumeName(t).c_str()));
  if (auto running = RunningFrom(ctx, t); !running.empty()) {
    std::string names;
    for (const auto& r : running) names += (names.empty() ? "" : ", ") + r;
    return Fail("close these first: " + names);
  }
  Stats before = DirStats(files, t);
  const std::uint64_t b = before.bytes;
  const std::string v = volumes.VolumeName(l);
  auto free = volumes.FreeBytes(volumes.Root(v));
  if (!free || *free < b + b / 50 + 104'857'600)
    return Fail(Strf("not enough free space on %s (needs %s)", v.c_str(), Human(b).c_str()));

  if (auto removed = files.Remove(l); !removed) return Fail(Wrap("couldn't remove the link", removed.error()));
  // Until the copy is verified, a failure puts the junction back so the program keeps running.
  auto restore = [&] {
    (void)files.RemoveAll(l);
    (void)MakeJunction(ctx, l, t);
  };
  if (auto copied = Robocopy(ctx, t, l, b, [&](double p) { report("copying", p); }); !copied) {
    restore();
    return Fail(copied.error());
  }
  report("verifying", 100);
  Stats after = DirStats(files, l);
  Stats moved_now = DirStats(files, t);  // a file added there meanwhile would be lost with it
  if (after.bytes != b || after.files != before.files || moved_now.bytes != b || moved_now.files != before.files) {
    restore();
    return Fail(Strf("copy didn't match (%lld of %lld files); the install is still on the other drive",
                     static_cast<long long>(after.files), static_cast<long long>(before.files)));
  }

  report("cleaning", 100);
  Result result{l, b, {}};
  if (!files.RemoveAll(t))
    result.warning = Strf("Moved back, but couldn't delete %s. Remove it yourself to free the space.", t.c_str());
  (void)files.Remove(path::Dir(t));  // only an empty folder goes
  report("done", 100);
  return result;
}

vk::Result<Result> MoveBack(const Sys& sys, const std::string& path, const ProgressFn& progress) {
  Context ctx{sys};
  return MoveBack(ctx, path, progress);
}

}  // namespace vk::mover
