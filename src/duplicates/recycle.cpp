// The copies a user gives up go to the Recycle Bin only once proven, right
// then, to be copies of the one kept: what the search saw may have changed.
#include <optional>

#include "base/paths.h"
#include "duplicates/duplicates.h"
#include "duplicates/duplicates_internal.h"

namespace vk::duplicates {
namespace {

inline constexpr const char* kIsKept = "it is the copy kept";
inline constexpr const char* kOtherName = "it is another name of the copy kept";
inline constexpr const char* kDiffers = "it differs from the copy kept";
inline constexpr const char* kInProgram = "it is in a program's folder";
inline constexpr const char* kGone = "it is no longer there";

struct Kept {
  std::string path;
  FileInfo info;
  std::optional<FileId> id;
  std::optional<std::string> real;
};

// Why `p` must stay; empty when it is a copy of the kept file.
std::string WhyNot(Files& files, const Kept& keep, const std::string& p, const Excluded& excluded) {
  if (!path::IsAbs(p)) return "it is not a full path";
  auto info = files.Lstat(p);
  if (!info) return NotFound(info.error()) ? kGone : "it could not be read";
  if (info->link) return "it is a link";
  if (!info->regular) return "it is not a file";
  if (excluded.Holds(p)) return kInProgram;
  if (auto id = files.Identity(p); id && keep.id && *id == *keep.id) {
    auto real = files.RealPath(p);
    return real && keep.real && *real == *keep.real ? kIsKept : kOtherName;
  }
  if (info->size != keep.info.size) return kDiffers;
  auto same = SameBytes(files, keep.path, p);
  if (!same) return "it could not be read";
  return *same ? "" : kDiffers;
}

Result<Kept> Keep(Files& files, const std::string& path, const std::vector<std::string>& remove) {
  Kept k;
  k.path = path::Clean(path);
  if (!path::IsAbs(k.path)) return Fail("choose the copy to keep by its full path");
  for (const auto& r : remove)
    if (path::Clean(r) == k.path) return Fail("the copy to keep is also among the copies to recycle");
  auto info = files.Lstat(k.path);
  if (!info) return Fail(NotFound(info.error()) ? "the copy to keep is no longer there" : info.error().message);
  if (!info->regular || info->link) return Fail("the copy to keep is not a file");
  k.info = *info;
  if (auto id = files.Identity(k.path)) k.id = *id;
  if (auto real = files.RealPath(k.path)) k.real = *real;
  return k;
}

}  // namespace

Result<Recycled> Recycle(Files& files, RecycleBin* bin, const std::string& keep, const std::vector<std::string>& remove,
                         const Excluded& excluded) {
  const Kept kept = TRY(Keep(files, keep, remove));
  if (!bin) return Fail("there is no Recycle Bin on this system");
  Recycled out;
  for (const auto& given : remove) {
    const std::string p = path::Clean(given);
    std::string why = WhyNot(files, kept, p, excluded);
    if (why.empty()) {
      if (auto moved = bin->Recycle(p)) {
        out.recycled.push_back(p);
        out.freed += kept.info.size;
        continue;
      } else {
        why = "it could not be moved to the Recycle Bin: " + moved.error().message;
      }
    }
    out.refused.push_back({p, std::move(why)});
  }
  return out;
}

}  // namespace vk::duplicates
