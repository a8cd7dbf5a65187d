#pragma once
// The real file system with failures injected: any call whose path contains
// one of the given fragments fails with access denied.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace vk::fakes {

struct FaultyFiles final : Files {
  Files& real;
  std::vector<std::string> fail_writes;  // write_file, rename, make_dirs
  std::vector<std::string> fail_reads;   // read_file, list, scan
  std::chrono::milliseconds list_delay{0};
  std::atomic<int> lists{0};

  explicit FaultyFiles(Files& r) : real(r) {}

  static bool hit(const std::vector<std::string>& frags, const std::string& p) {
    for (const auto& f : frags)
      if (p.find(f) != std::string::npos) return true;
    return false;
  }
  static std::unexpected<Error> denied(const std::string& p) { return fail("open " + p + ": access is denied", kErrAccessDenied); }

  Result<FileInfo> lstat(const std::string& p) override { return real.lstat(p); }
  Result<std::vector<FileInfo>> list(const std::string& d) override {
    ++lists;
    if (list_delay.count()) std::this_thread::sleep_for(list_delay);
    if (hit(fail_reads, d)) return denied(d);
    return real.list(d);
  }
  Status scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override {
    if (hit(fail_reads, d)) return denied(d);
    return real.scan(d, fn);
  }
  Status make_dirs(const std::string& p) override {
    if (hit(fail_writes, p)) return denied(p);
    return real.make_dirs(p);
  }
  Result<std::string> read_file(const std::string& p) override {
    if (hit(fail_reads, p)) return denied(p);
    return real.read_file(p);
  }
  Status write_file(const std::string& p, std::string_view data) override {
    if (hit(fail_writes, p)) return denied(p);
    return real.write_file(p, data);
  }
  Status rename(const std::string& a, const std::string& b) override {
    if (hit(fail_writes, a) || hit(fail_writes, b)) return denied(b);
    return real.rename(a, b);
  }
  Status remove(const std::string& p) override { return real.remove(p); }
  Status remove_all(const std::string& p) override { return real.remove_all(p); }
  Result<FileInfo> stat(const std::string& p) override { return real.stat(p); }
  // walk: the base's, built on list, so fail_reads and list_delay reach every folder below.
};

}  // namespace vk::fakes
