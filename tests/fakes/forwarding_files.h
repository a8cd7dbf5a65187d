#pragma once
// The real file system passed through, for doubles that change a few calls.
// Stat, Walk and RealPath keep the interface's defaults, built on the calls
// below, so a changed List or Scan reaches them too; a double that wants the
// real system's own forwards them itself.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace vk::fakes {

struct ForwardingFiles : Files {
  Files& real;

  explicit ForwardingFiles(Files& r) : real(r) {}

  Result<FileInfo> Lstat(const std::string& p) override { return real.Lstat(p); }
  Result<std::vector<FileInfo>> List(const std::string& d) override { return real.List(d); }
  Status Scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override {
    return real.Scan(d, fn);
  }
  Status MakeDirs(const std::string& p) override { return real.MakeDirs(p); }
  Result<std::string> ReadFile(const std::string& p) override { return real.ReadFile(p); }
  Status WriteFile(const std::string& p, std::string_view data) override { return real.WriteFile(p, data); }
  Status Rename(const std::string& a, const std::string& b) override { return real.Rename(a, b); }
  Status Remove(const std::string& p) override { return real.Remove(p); }
  Status RemoveAll(const std::string& p) override { return real.RemoveAll(p); }
  Result<std::unique_ptr<FolderHold>> Hold(const std::string& d) override { return real.Hold(d); }
  Result<std::unique_ptr<FileLock>> TryLock(const std::string& p) override { return real.TryLock(p); }
  Result<FileId> Identity(const std::string& p) override { return real.Identity(p); }
  Result<FileInfo> Figures(const std::string& p) override { return real.Figures(p); }
};

}  // namespace vk::fakes
