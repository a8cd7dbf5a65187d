// Drives on Windows are letters: a path names its own, and Windows keeps its
// large files at the root of the drive SystemDrive names.
#include "advisor/advisor.h"
#include "base/paths.h"

namespace vk::advisor {

std::string VolumeOf(const Sys&, const std::string& path) { return winpath::VolumeName(path); }

std::string NativeSystemDrive(const Sys& sys) { return SystemDrive(*sys.env); }

std::string NativeSystemRoot(const Sys& sys) { return SystemDrive(*sys.env) + "\\"; }

const std::vector<FolderRule>& NativeFolderRules() { return WindowsFolderRules(); }
std::string_view NativeProfileVar() { return "USERPROFILE"; }
std::string_view NativeLocalVar() { return "LOCALAPPDATA"; }

}  // namespace vk::advisor
