#pragma once
// The real file system with hooks around walks, for tests that watch how a
// rule walks: how many walks run at once, or what happens at a given entry.
// Walks are the port's listing walk (Files::walk), so entries come in name
// order on every system.
#include <functional>
#include <string>

#include "platform/files.h"

namespace vk::fakes {

struct WatchedFiles final : Files {
  Files& real;
  std::function<void(const std::string& dir)> before_walk;  // called on the walking thread
  std::function<void(const std::string& dir)> after_walk;
  std::function<void(const FileInfo& entry)> on_entry;  // before the walk's visitor sees the entry

  explicit WatchedFiles(Files& r) : real(r) {}

  Result<FileInfo> Lstat(const std::string& p) override { return real.Lstat(p); }
  Result<FileInfo> Stat(const std::string& p) override { return real.Stat(p); }
  Result<std::vector<FileInfo>> List(const std::string& d) override { return real.List(d); }
  Status Scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override { return real.Scan(d, fn); }
  Status MakeDirs(const std::string& p) override { return real.MakeDirs(p); }
  Result<std::string> ReadFile(const std::string& p) override { return real.ReadFile(p); }
  Status WriteFile(const std::string& p, std::string_view data) override { return real.WriteFile(p, data); }
  Status Rename(const std::string& a, const std::string& b) override { return real.Rename(a, b); }
  Status Remove(const std::string& p) override { return real.Remove(p); }
  Status RemoveAll(const std::string& p) override { return real.RemoveAll(p); }
  Result<std::unique_ptr<FolderHold>> Hold(const std::string& d) override { return real.Hold(d); }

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
