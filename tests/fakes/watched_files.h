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

  Result<FileInfo> lstat(const std::string& p) override { return real.lstat(p); }
  Result<FileInfo> stat(const std::string& p) override { return real.stat(p); }
  Result<std::vector<FileInfo>> list(const std::string& d) override { return real.list(d); }
  Status scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override { return real.scan(d, fn); }
  Status make_dirs(const std::string& p) override { return real.make_dirs(p); }
  Result<std::string> read_file(const std::string& p) override { return real.read_file(p); }
  Status write_file(const std::string& p, std::string_view data) override { return real.write_file(p, data); }
  Status rename(const std::string& a, const std::string& b) override { return real.rename(a, b); }
  Status remove(const std::string& p) override { return real.remove(p); }
  Status remove_all(const std::string& p) override { return real.remove_all(p); }

  Status walk(const std::string& dir, WalkOrder order, const WalkFn& fn) override {
    if (before_walk) before_walk(dir);
    Status s = Files::walk(dir, order, [&](const std::string& d, const FileInfo& e, const Error* err) {
      if (on_entry) on_entry(e);
      return fn(d, e, err);
    });
    if (after_walk) after_walk(dir);
    return s;
  }
};

}  // namespace vk::fakes
