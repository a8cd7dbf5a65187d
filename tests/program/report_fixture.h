#pragma once
// A PC of fakes for `veskari report`: a roomy C: and a D:, an empty registry
// and temp folder, and a Windows Update that offers one driver update to
// whoever searches. A test makes one thing worse, then runs the command as
// the program runs it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "appdir/appdir.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "cleanup/cleanup.h"
#include "drivers/wua.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_sysinfo.h"
#include "fakes/fake_volumes.h"
#include "fakes/forwarding_files.h"
#include "mover/mover_internal.h"
#include "platform/native.h"
#include "program/report.h"
#include "state/state.h"
#include "support/file_times.h"
#include "support/schema.h"

namespace vk::test {

inline constexpr std::uint64_t kGiB = 1ULL << 30;

// The real file system, with made-up files in one folder's listing (a size
// no test should write), and the machine's lock in the test's own folder.
struct ListedFiles final : fakes::ForwardingFiles {
  std::string folder;
  std::vector<FileInfo> extra;
  std::string lock_dir;

  using ForwardingFiles::ForwardingFiles;
  Status Scan(const std::string& d, const std::function<void(const FileInfo&)>& fn) override {
    TRY_STATUS(real.Scan(d, fn));
    if (path::Clean(d) == folder)
      for (const FileInfo& f : extra) fn(f);
    return {};
  }
  Result<std::unique_ptr<FileLock>> TryMachineLock(const std::string& name) override {
    return real.TryLock(path::Join({lock_dir, name + ".lock"}));
  }
};

struct ReportFixture : AppFixture {
  fakes::FakeSystemInfo info;
  fakes::FakeRegistry registry;
  fakes::FakeVolumes volumes;
  Wua wua;
  ListedFiles files{NativeFiles()};
  std::mutex mu;
  std::vector<std::string> out, err;

  ReportFixture() {
    clock.t = RealNow();
    env.vars["TMPDIR"] = dir.At("tmp");
    env.vars["XDG_DATA_HOME"] = dir.At("data");
    EXPECT_TRUE(NativeFiles().MakeDirs(dir.At("tmp")));
    files.folder = path::Clean(cleanup::TempPath(env));
    files.lock_dir = dir.Path();
    info.spaces["C:"] = Space{500 * kGiB, 200 * kGiB};
    volumes.volumes["C:"] = {dir.At("C")};
    volumes.volumes["D:"] = {dir.At("D")};
    wua.Offer({Wua::Update({"id-a", "Intel - Display - 31.0"})});
    sys.sysinfo = &info;
    sys.registry = &registry;
    sys.volumes = &volumes;
    sys.files = &files;
    sys.automation = &wua.automation;
    TidiedDaysAgo(1);
  }

  // The last tidy-up, which the health score reads: a day ago costs nothing.
  void TidiedDaysAgo(int days) {
    state::Data prefs;
    prefs.last_tidy = Time::FromUnixNanos(clock.t.UnixNanos() - days * 86'400'000'000'000);
    const std::string file = state::Path(sys);
    ASSERT_TRUE(NativeFiles().MakeDirs(path::Dir(file)));
    ASSERT_TRUE(NativeFiles().WriteFile(file, state::Serialize(prefs)));
  }

  // `veskari report` with these arguments: its exit status, with `out` and `err` its lines.
  int Report(std::vector<std::string> args = {}) {
    out.clear();
    err.clear();
    args.insert(args.begin(), {"veskari", "report"});
    return program::RunReport(args, sys,
                              program::CallOutput{[this](const std::string& line) {
                                                    std::lock_guard lock(mu);
                                                    out.push_back(line);
                                                  },
                                                  [this](const std::string& line) {
                                                    std::lock_guard lock(mu);
                                                    err.push_back(line);
                                                  }});
  }
  // The JSON report, with the exit status in `rc`.
  Json ReportJson(int& rc, std::vector<std::string> args = {}) {
    rc = Report(std::move(args));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(err.empty()) << err.front();
    auto parsed = ParseJson(out.empty() ? std::string() : out[0]);
    EXPECT_TRUE(parsed) << testing::PrintToString(out);
    return parsed ? *parsed : Json();
  }

  // A health score of 69, or with `load` 88 and no tidy-up for 40 days of 70:
  // memory in use, a restart waiting and three weeks up.
  void LowHealth(std::uint32_t load = 95) {
    info.memory_status = MemoryStatus{32 * kGiB, kGiB, load};
    info.host_info = HostInfo{"pc01", "Microsoft Windows 11 Pro", "10.0.22631.4460 Build 22631.4460", 21 * 86'400};
    registry.AddKey(reg::Root::LocalMachine,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired");
  }
  // Old temp files of that many bytes, as the cleanup counts them.
  void TempFiles(std::uint64_t bytes) {
    FileInfo f;
    f.name = "setup-leftovers.bin";
    f.regular = true;
    f.size = bytes;
    f.mtime = Time::FromUnixNanos(clock.t.UnixNanos() - 48 * 3'600'000'000'000);
    files.extra.push_back(f);
  }
  void StartupEntries(int n) {
    for (int i = 0; i < n; ++i)
      registry.SetText(reg::Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       "Helper " + std::to_string(i), "C:\\Helpers\\helper" + std::to_string(i) + ".exe");
  }

  // The mover's view of the fixture's settings folder, with a lock of its own.
  mover::Context Mover() {
    mover::Context ctx{sys};
    ctx.settings_dir = appdir::Dir(sys);
    ctx.machine_lock = "veskari-report-test";
    return ctx;
  }
  // A move of C:\Games\Game cut off while it copied, in the mover's own shape:
  // a recovery would roll it back, deleting the copy and the record.
  struct CutOff {
    std::string record;
    std::string copy;
  };
  CutOff PlantCutOffMove() {
    mover::Context ctx = Mover();
    dir.Write("C/Games/Game/game.exe", "MZ-game");
    dir.Write("D/Moved Programs/Game/game.exe", "MZ-game");
    mover::JournalEntry e;
    e.id = "feedfacefeedfacefeedfacefeedface";
    e.operation = mover::kMoveOperation;
    e.install = dir.At("C/Games/Game");
    e.dest = dir.At("D/Moved Programs/Game");
    e.step = mover::kStepCopying;
    EXPECT_TRUE(mover::WriteMarker(ctx, e.dest, mover::Marker{e.id, e.install, e.operation}));
    EXPECT_TRUE(mover::WriteJournal(ctx, e));
    EXPECT_EQ(mover::Distrust(ctx, e), "");
    return {e.file, e.dest};
  }
};

// One PC for one case of a table: a fixture that is not itself a test.
struct ReportPc final : ReportFixture {
  void TestBody() override {}
};

// Each way the report breaks schema/cli/report.json.
inline std::vector<std::string> ReportProblems(const Json& report) {
  auto schemas = Schemas::Load(CommandSchemaFiles());
  if (!schemas) return {schemas.error().message};
  return schemas->Validate(report, "report.json#");
}

inline std::vector<std::string> ActionIds(const Json& report) {
  std::vector<std::string> ids;
  for (const Json& a : report["actions"]) ids.push_back(a["id"].get<std::string>());
  return ids;
}

}  // namespace vk::test
