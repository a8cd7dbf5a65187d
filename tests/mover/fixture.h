#pragma once
// Two drives laid onto a temp folder (C: and D:), an uninstall registry in
// memory, a process table, and robocopy and mklink working on the real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "base/paths.h"
#include "fakes/copy_tools.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_env.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_sysinfo.h"
#include "fakes/fake_volumes.h"
#include "mover/mover.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/dir_link.h"
#include "support/tempdir.h"

namespace vk::testing {

// The real file system with chosen renames and tree removals refused, and a
// hook before each tree removal.
struct HookFiles final : Files {
  Files& real;
  std::vector<std::string> fail_rename_to;   // a rename whose new name contains one of these
  std::vector<std::string> fail_remove_all;  // a tree removal whose path contains one of these
  std::function<void(const std::string&)> before_remove_all;

  explicit HookFiles(Files& r) : real(r) {}
  static bool Hit(const std::vector<std::string>& frags, const std::string& p) {
    for (const auto& f : frags)
      if (p.find(f) != std::string::npos) return true;
    return false;
  }

  Result<FileInfo> lstat(const std::string& p) override { return real.lstat(p); }
  Result<std::vector<FileInfo>> list(const std::string& d) override { return real.list(d); }
  Status scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override { return real.scan(d, fn); }
  Status make_dirs(const std::string& p) override { return real.make_dirs(p); }
  Result<std::string> read_file(const std::string& p) override { return real.read_file(p); }
  Status write_file(const std::string& p, std::string_view data) override { return real.write_file(p, data); }
  Status rename(const std::string& a, const std::string& b) override {
    if (Hit(fail_rename_to, b)) return fail("rename " + a + ": The process cannot access the file because it is being used by another process.", kErrSharingViolation);
    return real.rename(a, b);
  }
  Status remove(const std::string& p) override { return real.remove(p); }
  Status remove_all(const std::string& p) override {
    if (before_remove_all) before_remove_all(p);
    if (Hit(fail_remove_all, p)) return fail("remove " + p + ": Access is denied.", kErrAccessDenied);
    return real.remove_all(p);
  }
  Result<FileInfo> stat(const std::string& p) override { return real.stat(p); }
  Status walk(const std::string& d, WalkOrder order, const WalkFn& fn) override { return real.walk(d, order, fn); }
  Result<std::unique_ptr<FolderHold>> hold(const std::string& d) override { return real.hold(d); }
};

// A file of the given logical size that takes no room.
inline void SparseFile(const std::string& p, std::uint64_t size) {
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  { std::ofstream(std::filesystem::path(p)); }
  std::filesystem::resize_file(std::filesystem::path(p), size);
}

struct MoverTest : ::testing::Test {
  TempDir dir;
  fakes::FakeRegistry registry;
  fakes::FakeEnv env;
  fakes::FakeProcesses procs;
  fakes::FakeCommands commands;
  fakes::FakeSystemInfo sysinfo;
  fakes::FakeVolumes volumes;
  HookFiles files{native_files()};
  fakes::CopyTools tools{native_files()};
  mover::Context ctx;
  std::string c, d;  // the drive roots
  std::vector<mover::Progress> reports;
  std::mutex reports_mu;
  int registered = 0;

  MoverTest() {
    c = dir.at("C");
    d = dir.at("D");
    (void)native_files().make_dirs(c);
    (void)native_files().make_dirs(d);
    volumes.volumes["C:"] = {c};
    volumes.volumes["D:"] = {d};
    sysinfo.drive_listing = {{{"C:", "NTFS"}, {"D:", "NTFS"}}, std::nullopt};
    procs.put(1000, {"veskari.exe", path::join({c, "Tools", "Veskari", "veskari.exe"})});
    tools.Install(commands);
    ctx.sys.env = &env;
    ctx.sys.files = &files;
    ctx.sys.registry = &registry;
    ctx.sys.processes = &procs;
    ctx.sys.commands = &commands;
    ctx.sys.sysinfo = &sysinfo;
    ctx.volumes = &volumes;
    ctx.tick = std::chrono::milliseconds(10);
  }

  // A path below a drive root, from a slash-separated relative path.
  std::string On(const std::string& root, std::string_view rel) const { return path::join({root, path::from_slash(rel)}); }
  std::string OnC(std::string_view rel) const { return On(c, rel); }
  std::string OnD(std::string_view rel) const { return On(d, rel); }

  void Write(const std::string& p, std::string_view data) const {
    ASSERT_TRUE(native_files().make_dirs(path::dir(p)));
    ASSERT_TRUE(native_files().write_file(p, data));
  }
  std::string Read(const std::string& p) const { return native_files().read_file(p).value_or("<missing>"); }

  // Registers a program in the machine's uninstall key.
  void Register(const std::string& name, const std::string& location, const std::string& publisher = "",
                std::uint32_t system = 0, reg::Root root = reg::Root::LocalMachine) {
    std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P" + std::to_string(++registered);
    registry.set_text(root, key, "DisplayName", name);
    registry.set_text(root, key, "InstallLocation", location);
    if (!publisher.empty()) registry.set_text(root, key, "Publisher", publisher);
    if (system) registry.set_dword(root, key, "SystemComponent", system);
  }

  // A registered program on C: with two files.
  std::string Game(std::string_view rel = "Games/Game") {
    std::string s = OnC(rel);
    Write(path::join({s, "game.exe"}), "MZ-game");
    Write(path::join({s, "data", "level1.pak"}), std::string(3000, 'L'));
    Register("Game", s, "Game Studio");
    return s;
  }

  mover::ProgressFn Recorder() {
    return [this](const mover::Progress& p) {
      std::lock_guard lock(reports_mu);
      reports.push_back(p);
    };
  }
  std::vector<std::string> Stages() {
    std::lock_guard lock(reports_mu);
    std::vector<std::string> out;
    for (const auto& r : reports)
      if (out.empty() || out.back() != r.stage) out.push_back(r.stage);
    return out;
  }
};

}  // namespace vk::testing
