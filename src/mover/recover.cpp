// The move lock shared by all processes, and recovery: a move or move back
// that a crash cut off is finished or rolled back from what is on disk, so
// that the program's files end whole at its install path (directly or
// through its junction) and no copy that is the only one is left unnamed.
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

// This process's share of the move lock; the lock file covers other processes.
struct ProcessLock {
  std::mutex mu;
  bool held = false;
};

ProcessLock& TheProcessLock() {
  static ProcessLock lock;
  return lock;
}

bool SamePath(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && Lower(path::Clean(a)) == Lower(path::Clean(b));
}

// Recovery could not finish: the entry stays, saying where the files are.
void Keep(Context& ctx, JournalEntry& e, std::string reason) {
  e.reason = std::move(reason);
  (void)WriteJournal(ctx, e);
}

void FinishMove(Context& ctx, JournalEntry& e) {
  Files& files = *ctx.sys.files;
  const std::string& source = e.install;
  const std::string& copy = e.dest;
  const std::string& aside = e.aside;
  auto at_source = files.Lstat(source);
  const bool source_is_folder = at_source && at_source->dir;
  const bool linked_to_copy = at_source && at_source->link && SamePath(LinkTarget(ctx, source), copy);
  const bool link_works = linked_to_copy && files.Stat(source).has_value();
  const bool aside_there = !aside.empty() && Exists(files, aside);

  if (!aside_there) {
    if (source_is_folder) {
      // The swap never began, or was undone: the copy is all that is left to go.
      (void)files.RemoveAll(copy);
      DropJournal(ctx, e);
      return;
    }
    if (linked_to_copy) {
      DropJournal(ctx, e);  // the move stands and its old copy is gone
      return;
    }
    return Keep(ctx, e,
                Strf("Veskari couldn't finish moving this program. Its files are in %s. Start Veskari again to "
                     "retry, or move that folder back to %s yourself.",
                     copy.c_str(), source.c_str()));
  }
  if (link_works) {
    // Once the junction was checked the old copy was being deleted, so it may be
    // partial; before that, the new copy must prove whole against it.
    if (e.step == kStepCleaning || SameTree(files, aside, copy)) {
      (void)files.RemoveAll(aside);
      DropJournal(ctx, e);
      return;
    }
    if (files.Remove(source) && files.Rename(aside, source)) {
      (void)files.RemoveAll(copy);
      DropJournal(ctx, e);
      return;
    }
  } else if (linked_to_copy && e.step == kStepCleaning) {
    return Keep(ctx, e,
                Strf("Veskari moved this program to %s, which isn't available now. Reconnect that drive and start "
                     "Veskari again to finish.",
                     copy.c_str()));
  } else if (source_is_folder) {
    return Keep(ctx, e,
                Strf("Veskari couldn't finish moving this program: both %s and %s hold its files. Keep the one "
                     "that works and delete the other yourself.",
                     source.c_str(), aside.c_str()));
  }
  Keep(ctx, e,
       Strf("Veskari couldn't put this program back. Its files are in %s. Close anything using them and start "
            "Veskari again, or rename that folder to %s yourself.",
            aside.c_str(), source.c_str()));
}

void FinishMoveBack(Context& ctx, JournalEntry& e) {
  Files& files = *ctx.sys.files;
  const std::string& install = e.install;
  const std::string& far = e.dest;
  auto at_install = files.Lstat(install);
  const bool install_is_folder = at_install && at_install->dir;
  const std::string far_files =
      Strf("Veskari couldn't finish moving this program back. Its files are in %s. ", far.c_str());

  if (at_install && at_install->link) {
    if (SamePath(LinkTarget(ctx, install), far)) {
      DropJournal(ctx, e);  // the junction never went, or was put back
      return;
    }
    return Keep(ctx, e, far_files + "Start Veskari again to retry.");
  }
  auto delete_far = [&] {
    (void)files.RemoveAll(far);
    (void)files.Remove(path::Dir(far));  // only an empty folder goes
    DropJournal(ctx, e);
  };
  if (e.step == kStepCleaning) {
    if (install_is_folder) return delete_far();
    return Keep(ctx, e, far_files + "Start Veskari again to retry.");
  }
  if (!Exists(files, far))
    return Keep(ctx, e, far_files + "That drive isn't available now: reconnect it and start Veskari again.");
  if (install_is_folder && SameTree(files, install, far)) {
    e.step = kStepCleaning;
    (void)WriteJournal(ctx, e);
    return delete_far();
  }
  // The copy back is not whole: the junction returns and the program runs
  // from the other drive as before.
  if (at_install && !files.RemoveAll(install))
    return Keep(ctx, e, far_files + Strf("Close anything using %s and start Veskari again.", install.c_str()));
  if (!MakeJunction(ctx, install, far)) return Keep(ctx, e, far_files + "Start Veskari again to retry.");
  DropJournal(ctx, e);
}

}  // namespace

MoveLock::MoveLock(MoveLock&& o) noexcept : held_(o.held_), file_(std::move(o.file_)) { o.held_ = false; }

MoveLock& MoveLock::operator=(MoveLock&& o) noexcept {
  if (this != &o) {
    Release();
    held_ = o.held_;
    file_ = std::move(o.file_);
    o.held_ = false;
  }
  return *this;
}

MoveLock::~MoveLock() { Release(); }

void MoveLock::Release() {
  file_.reset();
  if (!held_) return;
  held_ = false;
  ProcessLock& process = TheProcessLock();
  std::lock_guard guard(process.mu);
  process.held = false;
}

vk::Result<MoveLock> TryMoveLock(Context& ctx) {
  MoveLock lock;
  {
    ProcessLock& process = TheProcessLock();
    std::lock_guard guard(process.mu);
    if (process.held) return lock;
    process.held = true;
  }
  lock.held_ = true;
  if (ctx.settings_dir.empty()) return lock;
  Files& files = *ctx.sys.files;
  TRY_STATUS(files.MakeDirs(ctx.settings_dir));
  auto file = files.TryLock(path::Join({ctx.settings_dir, kLockFile}));
  if (!file) return Fail(Wrap("couldn't take the move lock", file.error()));
  if (!*file) return MoveLock();  // another process moves; ours is given back
  lock.file_ = std::move(*file);
  return lock;
}

void Background::Run(std::function<void()> work) {
  std::lock_guard guard(mu_);
  if (worker_.joinable()) worker_.join();  // it gave the move lock back as it ended
  try {
    worker_ = std::jthread(work);
  } catch (const std::system_error&) {
    work();  // no thread to be had
  }
}

void PutBack(Context& ctx, JournalEntry& e) {
  // While the old copy is being deleted it may be partial: it never goes back.
  if (e.operation != kMoveOperation || e.aside.empty() || e.step == kStepCleaning) return;
  Files& files = *ctx.sys.files;
  auto aside = files.Lstat(e.aside);
  if (!aside || !aside->dir) return;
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
  auto entries = ReadJournal(ctx);
  for (auto& e : entries) PutBack(ctx, e);
  for (auto& e : entries) Finish(ctx, e);
}

void Recover(Context& ctx) {
  if (ReadJournal(ctx).empty()) return;
  auto lock = TryMoveLock(ctx);
  if (!lock || !lock->Held()) return;  // that move is alive, or nothing can be proven now
  auto entries = ReadJournal(ctx);     // as they are now that no one else can change them
  for (auto& e : entries) PutBack(ctx, e);
  auto held = std::make_shared<MoveLock>(std::move(*lock));
  std::function<void()> finish = [ctx, entries, held]() mutable {
    for (auto& e : entries) Finish(ctx, e);
    held.reset();
  };
  if (ctx.background) {
    ctx.background->Run(std::move(finish));
  } else {
    finish();
  }
}

bool Busy(Context& ctx) {
  if (ctx.settings_dir.empty()) return false;
  if (!ReadJournal(ctx).empty()) return true;
  if (!Exists(*ctx.sys.files, ctx.settings_dir)) return false;
  auto lock = TryMoveLock(ctx);
  return lock && !lock->Held();
}

}  // namespace vk::mover
