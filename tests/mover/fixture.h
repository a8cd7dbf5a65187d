#pragma once
// Two drives laid onto a temp folder (C: and D:), an uninstall registry in
// memory, a process table, robocopy and junctions working on the real files,
// and a settings folder for the journal and the lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "base/paths.h"
#include "fakes/copy_tools.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_crypto.h"
#include "fakes/fake_env.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_sysinfo.h"
#include "fakes/fake_volumes.h"
#include "fakes/forwarding_files.h"
#include "mover/mover.h"
#include "mover/mover_internal.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/dir_link.h"
#include "support/tempdir.h"

namespace vk::test {

// The real file system with chosen renames and removals refused, a hook
// before each call that changes the disk, and tree removals entry by entry
// through those calls, so a refusal or a hook reaches every entry.
struct HookFiles final : fakes::ForwardingFiles {
  std::vector<std::string> fail_rename_to;   // a rename whose new name contains one of these
  std::vector<std::string> fail_remove;      // a removal of one entry whose path contains one of these
  std::vector<std::string> fail_remove_all;  // a tree removal whose path contains one of these
  std::function<void(const std::string&)> before_remove_all;
  std::function<void(const std::string&)> before_change;

  explicit HookFiles(Files& r) : ForwardingFiles(r) {}
  static bool Hit(const std::vector<std::string>& frags, const std::string& p) {
    for (const auto& f : frags)
      if (p.find(f) != std::string::npos) return true;
    return false;
  }
  void Changing(const std::string& p) const {
    if (before_change) before_change(p);
  }

  Status MakeDirs(const std::string& p) override {
    Changing(p);
    return real.MakeDirs(p);
  }
  std::function<bool(const std::string&)> fail_write;  // a write this answers true for fails: the disk is full
  Status WriteFile(const std::string& p, std::string_view data) override {
    Changing(p);
    if (fail_write && fail_write(p)) return Fail("write " + p + ": There is not enough space on the disk.", 112);
    return real.WriteFile(p, data);
  }
  Status Rename(const std::string& a, const std::string& b) override {
    Changing(a);
    if (Hit(fail_rename_to, b))
      return Fail("rename " + a + ": The process cannot access the file because it is being used by another process.",
                  kErrSharingViolation);
    return real.Rename(a, b);
  }
  Status Remove(const std::string& p) override {
    Changing(p);
    if (Hit(fail_remove, p))
      return Fail("remove " + p + ": The process cannot access the file because it is being used by another process.",
                  kErrSharingViolation);
    return real.Remove(p);
  }
  Status RemoveAll(const std::string& p) override {
    if (before_remove_all) before_remove_all(p);
    if (Hit(fail_remove_all, p)) return Fail("remove " + p + ": Access is denied.", kErrAccessDenied);
    return Files::RemoveAll(p);  // NOLINT(bugprone-parent-virtual-call): built on this double's own calls
  }
  Result<FileInfo> Stat(const std::string& p) override { return real.Stat(p); }
  Status Walk(const std::string& d, WalkOrder order, const WalkFn& fn) override { return real.Walk(d, order, fn); }
  Result<bool> HoldsContent(const std::string& a, const std::string& b) override { return real.HoldsContent(a, b); }
  Result<std::string> RealPath(const std::string& p) override { return real.RealPath(p); }
  // The machine's lock in the test's own folder, so no run leaves one behind.
  std::string lock_dir;
  Result<std::unique_ptr<FileLock>> TryMachineLock(const std::string& name) override {
    return real.TryLock(path::Join({lock_dir, name + ".lock"}));
  }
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
  fakes::FakeCrypto crypto;
  HookFiles files{NativeFiles()};
  fakes::CopyTools tools{NativeFiles()};
  mover::Context ctx;
  std::string c, d;  // the drive roots
  std::string settings;
  std::vector<mover::Progress> reports;
  std::mutex reports_mu;
  int registered = 0;

  MoverTest() {
    c = dir.At("C");
    d = dir.At("D");
    (void)NativeFiles().MakeDirs(c);
    (void)NativeFiles().MakeDirs(d);
    settings = dir.At("settings");
    volumes.volumes["C:"] = {c};
    volumes.volumes["D:"] = {d};
    sysinfo.drive_listing = {{{"C:", "NTFS"}, {"D:", "NTFS"}}, std::nullopt};
    procs.Put(1000, {"veskari.exe", path::Join({c, "Tools", "Veskari", "veskari.exe"})});
    tools.Install(commands);
    ctx.sys.env = &env;
    ctx.sys.files = &files;
    ctx.sys.registry = &registry;
    ctx.sys.processes = &procs;
    ctx.sys.commands = &commands;
    ctx.sys.sysinfo = &sysinfo;
    ctx.sys.volumes = &volumes;
    ctx.sys.crypto = &crypto;
    files.lock_dir = dir.Path();
    ctx.tick = std::chrono::milliseconds(10);
    ctx.settings_dir = settings;
  }

  // A path below a drive root, from a slash-separated relative path.
  std::string On(const std::string& root, std::string_view rel) const {
    return path::Join({root, path::FromSlash(rel)});
  }
  std::string OnC(std::string_view rel) const { return On(c, rel); }
  std::string OnD(std::string_view rel) const { return On(d, rel); }

  void Write(const std::string& p, std::string_view data) const {
    ASSERT_TRUE(NativeFiles().MakeDirs(path::Dir(p)));
    ASSERT_TRUE(NativeFiles().WriteFile(p, data));
  }
  std::string Read(const std::string& p) const { return NativeFiles().ReadFile(p).value_or("<missing>"); }

  // Registers a program in the machine's uninstall key.
  void Register(const std::string& name, const std::string& location, const std::string& publisher = "",
                std::uint32_t system = 0, reg::Root root = reg::Root::LocalMachine) {
    std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P" + std::to_string(++registered);
    registry.SetText(root, key, "DisplayName", name);
    registry.SetText(root, key, "InstallLocation", location);
    if (!publisher.empty()) registry.SetText(root, key, "Publisher", publisher);
    if (system) registry.SetDword(root, key, "SystemComponent", system);
  }

  // A registered program on C: with two files.
  std::string Game(std::string_view rel = "Games/Game") {
    std::string s = OnC(rel);
    Write(path::Join({s, "game.exe"}), "MZ-game");
    Write(path::Join({s, "data", "level1.pak"}), std::string(3000, 'L'));
    Register("Game", s, "Game Studio");
    return s;
  }

  // The moves here need directory links; where the file system refuses them
  // (Wine) the suite is left to the systems that make them.
  void SetUp() override {
    if (!MakeDirLink(dir.Path(), dir.At("link-probe"))) GTEST_SKIP() << "no directory links here";
    (void)NativeFiles().Remove(dir.At("link-probe"));
  }

  // What a move or a move back that was cut off leaves: its marker beside the
  // copy, then its record.
  mover::JournalEntry Record(const char* op, const std::string& install, const std::string& dest,
                             const std::string& aside, const char* step, const char* keep = "") {
    mover::JournalEntry e;
    e.id = mover::NewId(ctx).value_or("");
    e.operation = op;
    e.install = install;
    e.dest = dest;
    e.aside = aside;
    e.step = step;
    e.keep = keep;
    EXPECT_TRUE(mover::WriteMarker(ctx, dest, mover::Marker{e.id, install, op}));
    EXPECT_TRUE(mover::WriteJournal(ctx, e));
    return e;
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

}  // namespace vk::test
