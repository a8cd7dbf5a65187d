// The move lock of the whole machine, and the per-process side of recovery.
// "Moved Programs" is one folder per drive for every account, so one mover
// of the machine works at a time, whichever account runs it.
#include <system_error>

#include "mover/mover_internal.h"
#include "platform/files.h"

namespace vk::mover {

MoveLock::MoveLock(MoveLock&& o) noexcept
    : held_(std::exchange(o.held_, false)), file_(std::move(o.file_)), lasting_(std::move(o.lasting_)) {}

MoveLock& MoveLock::operator=(MoveLock&& o) noexcept {
  if (this != &o) {
    Release();
    held_ = std::exchange(o.held_, false);
    file_ = std::move(o.file_);
    lasting_ = std::move(o.lasting_);
  }
  return *this;
}

MoveLock::~MoveLock() { Release(); }

void MoveLock::Release() {
  file_.reset();
  held_ = false;
  lasting_ = LastingWork::Token();  // last: the program may end once the lock is free
}

vk::Result<MoveLock> TryMoveLock(Context& ctx) {
  MoveLock lock;
  auto file = ctx.sys.files->TryMachineLock(ctx.machine_lock);
  if (!file) return Fail(Wrap("couldn't take the move lock", file.error()));
  if (!*file) return lock;  // another mover of this machine works
  if (ctx.lasting) lock.lasting_ = ctx.lasting->Begin();
  lock.file_ = std::move(*file);
  lock.held_ = true;
  return lock;
}

void Recovery::Run(std::function<void()> work) {
  std::lock_guard guard(mu_);
  if (worker_.joinable()) worker_.join();  // it gave the move lock back as it ended
  try {
    worker_ = std::jthread(work);
  } catch (const std::system_error&) {
    work();  // no thread to be had
  }
}

void Recovery::Wait() {
  std::lock_guard guard(mu_);
  if (worker_.joinable()) worker_.join();
}

bool Recovery::Tried(const std::string& id) {
  std::lock_guard guard(tried_mu_);
  return tried_.contains(id);
}

bool Recovery::FirstTry(const std::string& id) {
  std::lock_guard guard(tried_mu_);
  return tried_.insert(id).second;
}

}  // namespace vk::mover
