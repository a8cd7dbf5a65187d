#pragma once
// The real file system with failures injected: any call whose path contains
// one of the given fragments fails with access denied.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/forwarding_files.h"

namespace vk::fakes {

struct FaultyFiles final : ForwardingFiles {
  std::vector<std::string> fail_writes;  // write_file, rename, make_dirs
  std::vector<std::string> fail_reads;   // read_file, list, scan, hold
  std::chrono::milliseconds list_delay{0};
  std::atomic<int> lists{0};

  explicit FaultyFiles(Files& r) : ForwardingFiles(r) {}

  static bool Hit(const std::vector<std::string>& frags, const std::string& p) {
    for (const auto& f : frags)
      if (p.find(f) != std::string::npos) return true;
    return false;
  }
  static std::unexpected<Error> Denied(const std::string& p) {
    return Fail("open " + p + ": access is denied", kErrAccessDenied);
  }

  Result<std::vector<FileInfo>> List(const std::string& d) override {
    ++lists;
    if (list_delay.count()) std::this_thread::sleep_for(list_delay);
    if (Hit(fail_reads, d)) return Denied(d);
    return real.List(d);
  }
  Status Scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override {
    if (Hit(fail_reads, d)) return Denied(d);
    return real.Scan(d, fn);
  }
  Status MakeDirs(const std::string& p) override {
    if (Hit(fail_writes, p)) return Denied(p);
    return real.MakeDirs(p);
  }
  Result<std::string> ReadFile(const std::string& p) override {
    if (Hit(fail_reads, p)) return Denied(p);
    return real.ReadFile(p);
  }
  Status WriteFile(const std::string& p, std::string_view data) override {
    if (Hit(fail_writes, p)) return Denied(p);
    return real.WriteFile(p, data);
  }
  Status Rename(const std::string& a, const std::string& b) override {
    if (Hit(fail_writes, a) || Hit(fail_writes, b)) return Denied(b);
    return real.Rename(a, b);
  }
  Result<FileInfo> Stat(const std::string& p) override { return real.Stat(p); }
  // walk: the base's, built on list, so fail_reads and list_delay reach every folder below.
  Result<std::unique_ptr<FolderHold>> Hold(const std::string& d) override {
    if (Hit(fail_reads, d)) return Denied(d);
    return real.Hold(d);
  }
};

}  // namespace vk::fakes
