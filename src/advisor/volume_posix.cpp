// Drives on Linux are the mounted file systems the system snapshot lists: a
// path lies on the one whose device it shares. The temporary folder's drive
// stands in for the system drive, and there are no Windows system files.
#include "advisor/advisor.h"
#include "cleanup/cleanup.h"
#include "platform/sysinfo.h"
#include "platform/volumes.h"

namespace vk::advisor {

std::string VolumeOf(const Sys& sys, const std::string& path) {
  if (path.empty() || !sys.sysinfo || !sys.volumes) return {};
  auto at = sys.volumes->DeviceOf(path);
  if (!at) return {};
  for (const auto& d : sys.sysinfo->Drives().drives) {
    auto mount = sys.volumes->DeviceOf(d.mount);
    if (mount && *mount == *at) return d.mount;
  }
  return {};
}

std::string NativeSystemDrive(const Sys& sys) { return VolumeOf(sys, cleanup::TempPath(*sys.env)); }

std::string NativeSystemRoot(const Sys&) { return {}; }

const std::vector<FolderRule>& NativeFolderRules() { return LinuxFolderRules(); }
std::string_view NativeProfileVar() { return "HOME"; }
std::string_view NativeLocalVar() { return {}; }

}  // namespace vk::advisor
