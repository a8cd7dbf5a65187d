// The advisor's sources on the running system: the other modules' scans as
// they are, with this system's drives and folders.
#include "advisor/advisor.h"
#include "platform/volumes.h"

namespace vk::advisor {

Sources NativeSources(const Sys& sys) {
  Sources s;
  s.files = sys.files;
  s.env = sys.env;
  s.profile_var = NativeProfileVar();
  s.local_var = NativeLocalVar();
  s.rules = &NativeFolderRules();
  s.system_drive = NativeSystemDrive(sys);
  s.system_root = NativeSystemRoot(sys);
  s.cleanup_scan = [sys](bool elevated) { return cleanup::Scan(sys, elevated); };
  s.installs = [sys]() -> vk::Result<std::vector<mover::Install>> { return mover::Scan(sys); };
  s.apps = [sys] { return oldver::ListApps(sys); };
  s.check_dest = [sys](const std::string& mount) {
    mover::Context ctx{sys};
    return mover::CheckDest(ctx, mount);
  };
  s.size_of = [files = sys.files](const std::string& path, std::chrono::nanoseconds limit) {
    return SizeSideBySide(*files, path, limit);
  };
  s.volume_of = [sys](const std::string& path) { return VolumeOf(sys, path); };
  if (sys.files) s.snapshots.emplace(*sys.files, snapshots::Dir(sys));
  s.clock = sys.clock;
  s.root_of = [volumes = sys.volumes](const std::string& drive) {
    return volumes ? volumes->Root(drive) : std::string();
  };
  return s;
}

}  // namespace vk::advisor
