// The mover on Wine's or Windows' own registry, folders and drives. robocopy
// and cmd's mklink /J do not work under Wine, so the copy and junction steps
// are tested with the fakes of the portable tests.
#include <gtest/gtest.h>

#include <random>

#include "base/text.h"
#include "mover/fixture.h"
#include "mover/mover.h"
#include "platform/native.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/sysinfo.h"
#include "platform/windows/win.h"

#include <aclapi.h>

namespace vk {
namespace {

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A program registered for the current user; the key goes when the test ends.
struct Registered {
  std::string subkey;
  Registered(const std::string& name, const std::string& location, const std::string& publisher = "") {
    subkey = Strf("VeskariMoverTest%u", std::random_device{}());
    auto key = NativeRegistry().Create(reg::Root::CurrentUser, Path(), reg::kSetValue);
    EXPECT_TRUE(key) << key.error().message;
    if (!key) return;
    EXPECT_TRUE((*key)->WriteText("DisplayName", name));
    EXPECT_TRUE((*key)->WriteText("InstallLocation", location));
    if (!publisher.empty()) {
      EXPECT_TRUE((*key)->WriteText("Publisher", publisher));
    }
  }
  ~Registered() { (void)NativeRegistry().DeleteKey(reg::Root::CurrentUser, Path()); }
  std::string Path() const { return std::string(kUninstallKey) + "\\" + subkey; }
};

const mover::Install* Find(const std::vector<mover::Install>& list, const std::string& path) {
  for (const auto& i : list)
    if (IEquals(i.path, path)) return &i;
  return nullptr;
}

TEST(WinMover, ScanReadsTheRegistryAndMeasuresFolders) {
  test::TempDir dir;
  std::string big = dir.At("Big Game"), small = dir.At("Small Tool"), ms = dir.At("Contoso Office");
  std::string moved = dir.At("Elsewhere/Moved Game"), link = dir.At("Moved Game");
  test::SparseFile(dir.At("Big Game/data/world.pak"), 60ull << 20);
  dir.Write("Big Game/game.exe", std::string(1000, 'g'));
  dir.Write("Small Tool/tool.exe", "t");
  test::SparseFile(dir.At("Contoso Office/office.bin"), 80ull << 20);
  dir.Write("Elsewhere/Moved Game/moved.exe", std::string(2000, 'm'));
  if (!test::MakeDirLink(moved, link)) GTEST_SKIP() << "no junctions here: " << GetLastError();
  ASSERT_TRUE(test::MakeDirLink(dir.At("Elsewhere"), dir.At("Big Game/link")));

  Registered r1("Veskari Big Game", "\"" + big + "\"", "Big Studio");
  Registered r2("Veskari Small Tool", small);
  Registered r3("Veskari Contoso Office", ms, "Microsoft Corporation");
  Registered r4("Veskari Moved Game", link);

  mover::Context ctx{NativeSys()};
  auto all = mover::Enumerate(ctx);
  const mover::Install* office = Find(all, ms);
  ASSERT_TRUE(office);
  EXPECT_FALSE(office->movable);
  EXPECT_EQ(office->reason, "Managed by Microsoft; moving can break updates");

  auto installs = mover::Scan(ctx);
  const mover::Install* b = Find(installs, big);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size, (60ull << 20) + 1000);  // the link inside is not measured
  EXPECT_TRUE(b->movable);
  EXPECT_EQ(b->drive, winpath::VolumeName(big));
  EXPECT_EQ(b->publisher, "Big Studio");
  EXPECT_FALSE(Find(installs, small));
  EXPECT_FALSE(Find(installs, ms));
  const mover::Install* m = Find(installs, link);
  ASSERT_TRUE(m);
  EXPECT_TRUE(IEquals(m->moved_to, moved)) << m->moved_to;
  EXPECT_EQ(m->size, 2000u);
  EXPECT_FALSE(m->broken);
  EXPECT_TRUE(mover::LinkedTargets(ctx).contains(Lower(moved)));

  // The target gone: broken, kept, not measured.
  ASSERT_TRUE(NativeFiles().RemoveAll(moved));
  auto later = mover::Scan(ctx);
  m = Find(later, link);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->broken);
  EXPECT_EQ(m->size, 0u);
}

TEST(WinMover, JunctionTargetsAndStatsOnTheRealFileSystem) {
  test::TempDir dir;
  dir.Write("Target/a.bin", "12345");
  if (!test::MakeDirLink(dir.At("Target"), dir.At("Junction"))) GTEST_SKIP() << "no junctions here: " << GetLastError();
  mover::Context ctx{NativeSys()};
  auto raw = NativeVolumes().ReadLink(dir.At("Junction"));
  ASSERT_TRUE(raw) << raw.error().message;
  EXPECT_TRUE(raw->starts_with("\\??\\")) << *raw;
  EXPECT_EQ(mover::LinkTarget(ctx, dir.At("Junction")), dir.At("Target"));
  EXPECT_EQ(mover::LinkTarget(ctx, dir.At("Target")), "");
  auto stats = mover::DirStats(NativeFiles(), dir.Path());
  EXPECT_EQ(stats.bytes, 5u);
  EXPECT_EQ(stats.files, 1);
  EXPECT_TRUE(stats.links);
  // A junction is removed as a link: the folder it points to stays.
  ASSERT_TRUE(NativeFiles().Remove(dir.At("Junction")));
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("Target/a.bin")));
}

// The junction is made by the system itself: names that cmd would expand or
// split reach it as they are.
TEST(WinMover, JunctionsWithNamesAShellWouldExpand) {
  test::TempDir dir;
  for (std::string name : {"100%PATH%!x", "Tom & Jerry (^2)"}) {
    SCOPED_TRACE(name);
    const std::string target = dir.At("Target " + name), link = dir.At(name);
    dir.Write("Target " + name + "/a.txt", "a");
    auto made = NativeVolumes().MakeLink(link, target);
    if (!made && made.error().code == ERROR_NOT_SUPPORTED) {
      EXPECT_FALSE(Exists(NativeFiles(), link)) << "a refused junction left its folder";
      GTEST_SKIP() << "Wine refuses to write a junction's reparse data: " << made.error().message;
    }
    ASSERT_TRUE(made) << made.error().message;
    auto raw = NativeVolumes().ReadLink(link);
    ASSERT_TRUE(raw) << raw.error().message;
    EXPECT_EQ(*raw, "\\??\\" + target);
    EXPECT_EQ(NativeFiles().ReadFile(link + "\\a.txt").value_or(""), "a");
    ASSERT_TRUE(NativeFiles().Remove(link));
    EXPECT_TRUE(Exists(NativeFiles(), target + "\\a.txt"));
  }
}

TEST(WinMover, DrivesOfThisSystem) {
  Volumes& v = NativeVolumes();
  EXPECT_EQ(v.VolumeName("C:\\Program Files\\Foo"), "C:");
  EXPECT_EQ(v.Root("D:"), "D:\\");
  EXPECT_EQ(v.Root(""), "");
  mover::Context ctx{NativeSys()};
  // The system drive is a fixed NTFS drive that takes programs, with room.
  EXPECT_EQ(v.TypeOf("C:\\"), DriveType::Fixed);
  auto checked = mover::CheckDest(ctx, "C:");
  EXPECT_TRUE(checked) << checked.error().message;
  auto free = v.FreeBytes("C:\\");
  ASSERT_TRUE(free) << free.error().message;
  EXPECT_GT(*free, 0u);
  // A drive letter that names nothing.
  std::string unused;
  for (char letter = 'Y'; letter > 'D'; --letter) {
    std::string root = std::string(1, letter) + ":\\";
    if (GetDriveTypeW(Widen(root).c_str()) == DRIVE_NO_ROOT_DIR) {
      unused = root;
      break;
    }
  }
  if (!unused.empty()) {
    auto r = mover::CheckDestVolume(ctx, unused);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("couldn't read drive " + unused + ": ")) << r.error().message;
  }
  // Every listed drive gets an answer: accepted, or refused with one of the known reasons.
  for (const auto& d : NativeSysinfo().Drives().drives) {
    auto r = mover::CheckDest(ctx, d.mount);
    if (r) continue;
    const std::string& m = r.error().message;
    bool known = m.find("is a removable drive") != std::string::npos ||
                 m.find("is a network drive") != std::string::npos || m.find("is formatted as") != std::string::npos ||
                 m.starts_with("couldn't read drive");
    EXPECT_TRUE(known) << d.mount << ": " << m;
  }
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

std::string ShortLastName(const std::string& p) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetShortPathNameW(Widen(p).c_str(), buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return path::Join({path::Dir(p), path::Base(Narrow(std::wstring_view(buf, n)))});
}

// Another spelling of a folder that a marker or a running program protects
// is the same folder: it is never deleted as a leftover, while a real
// leftover named the same odd way goes.
TEST(WinMover, OtherSpellingsOfAProtectedFolderAreRefused) {
  test::TempDir dir;
  fakes::FakeVolumes volumes;
  fakes::FakeSystemInfo sysinfo;
  fakes::FakeRegistry registry;
  fakes::FakeProcesses procs;
  volumes.volumes["D:"] = {dir.At("D")};
  sysinfo.drive_listing = {{{"D:", "NTFS"}}, std::nullopt};
  mover::Context ctx{NativeSys()};
  ctx.sys.volumes = &volumes;
  ctx.sys.sysinfo = &sysinfo;
  ctx.sys.registry = &registry;
  ctx.sys.processes = &procs;
  ctx.settings_dir = dir.At("settings");
  ctx.machine_lock = "veskari-mover-test-" + path::Base(dir.Path());
  const std::string hold = dir.At("D/Moved Programs");
  const std::string marked = hold + "\\Marked Program", running = hold + "\\Running Program";
  dir.Write("D/Moved Programs/Marked Program/app.exe", "MZ-marked");
  dir.Write("D/Moved Programs/Running Program/app.exe", "MZ-running");
  ASSERT_TRUE(mover::WriteMarker(ctx, marked, mover::Marker{"0123", "C:\\Apps\\Marked", "move"}));
  // The process list gives the image in its short form.
  std::string short_exe = ShortLastName(running) + "\\app.exe";
  procs.Put(4242, {"app.exe", short_exe});

  struct Spelling {
    std::string name, path;
  };
  std::vector<Spelling> spellings;
  for (const std::string& folder : {marked, running}) {
    spellings.push_back({"as listed", folder});
    spellings.push_back({"with \\\\?\\", "\\\\?\\" + folder});
    spellings.push_back({"with a trailing dot", folder + "."});
    std::string up = folder;
    for (auto& ch : up) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    spellings.push_back({"in capitals", up});
    if (std::string s = ShortLastName(folder); !s.empty() && s != folder)
      spellings.push_back({"by its short name", s});
    else
      ADD_FAILURE() << "no short name for " << folder;
  }
  for (const auto& s : spellings) {
    auto refused = mover::DeleteLeftover(ctx, s.path);
    ASSERT_FALSE(refused) << s.name << ": " << s.path;
    EXPECT_TRUE(refused.error().message == "an installed program still uses that folder" ||
                refused.error().message == "close these first: app.exe")
        << s.name << ": " << refused.error().message;
  }
  EXPECT_EQ(NativeFiles().ReadFile(marked + "\\app.exe").value_or(""), "MZ-marked");
  EXPECT_EQ(NativeFiles().ReadFile(running + "\\app.exe").value_or(""), "MZ-running");
  auto offered = mover::Leftovers(ctx);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].path, running);

  // Once its program is gone, the running one is a leftover, whichever way it is named.
  procs.Remove(4242);
  auto deleted = mover::DeleteLeftover(ctx, "\\\\?\\" + running);
  EXPECT_TRUE(deleted) << deleted.error().message;
  EXPECT_FALSE(Exists(NativeFiles(), running));
  EXPECT_TRUE(Exists(NativeFiles(), marked + "\\app.exe"));
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// The markers' folder, as an elevated mover leaves it: writable by
// Administrators and SYSTEM, readable by everyone, and nothing inherited
// from the drive's root.
TEST(WinMover, AProtectedFolderKeepsOnlyItsOwnRights) {
  test::TempDir dir;
  dir.Write("marks/a.json", "{}");
  auto protectedf = NativeFiles().ProtectFolder(dir.At("marks"));
  if (!protectedf && AccessDenied(protectedf.error())) GTEST_SKIP() << "not elevated: " << protectedf.error().message;
  ASSERT_TRUE(protectedf) << protectedf.error().message;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(Widen(dir.At("marks")).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  std::unique_ptr<void, decltype(&LocalFree)> owned(sd, &LocalFree);
  // Exactly three entries, for these three, and none from above.
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 3);
  std::vector<WELL_KNOWN_SID_TYPE> seen;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_FALSE(ace->Header.AceFlags & INHERITED_ACE);
    for (auto kind : {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinWorldSid})
      if (IsWellKnownSid(&ace->SidStart, kind)) seen.push_back(kind);
  }
  // Wine keeps a file's rights its own way and shows the Administrators
  // group as the user who runs it.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (wine)
    EXPECT_EQ(seen, (std::vector<WELL_KNOWN_SID_TYPE>{WinLocalSystemSid, WinWorldSid}));
  else
    EXPECT_EQ(seen, (std::vector<WELL_KNOWN_SID_TYPE>{WinLocalSystemSid, WinBuiltinAdministratorsSid, WinWorldSid}));
  EXPECT_EQ(NativeFiles().ReadFile(dir.At("marks/a.json")).value_or(""), "{}");
}

}  // namespace
}  // namespace vk
