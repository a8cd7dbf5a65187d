#pragma once
// The real file system with hooks around walks, for tests that watch how a
// rule walks: how many walks run at once, or what happens at a given entry.
// Walks are the port's listing walk (Files::walk), so entries come in name
// order on every system.
#include <functional>
#include <string>

#include "fakes/forwarding_files.h"

namespace vk::fakes {

struct WatchedFiles final : ForwardingFiles {
  std::function<void(const std::string& dir)> before_walk;  // called on the walking thread
  std::function<void(const std::string& dir)> after_walk;
  std::function<void(const FileInfo& entry)> on_entry;  // before the walk's visitor sees the entry

  explicit WatchedFiles(Files& r) : ForwardingFiles(r) {}

  Result<FileInfo> Stat(const std::string& p) override { return real.Stat(p); }

  Status Walk(const std::string& dir, WalkOrder order, const WalkFn& fn) override {
    if (before_walk) before_walk(dir);
    Status s = Files::Walk(dir, order, [&](const std::string& d, const FileInfo& e, const Error* err) {
      if (on_entry) on_entry(e);
      return fn(d, e, err);
    });
    if (after_walk) after_walk(dir);
    return s;
  }
};

}  // namespace vk::fakes
