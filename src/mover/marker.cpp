// Markers: beside every moved copy, in "Moved Programs\.veskari", a small file
// that names the install the copy belongs to. A move writes it before its
// first journal record and a move back removes it last, so it holds for as
// long as the folder may be a program's only copy, whichever account's
// journal names it. Records are trusted only when their marker agrees, and
// no folder a marker names is ever offered or deleted as a leftover.
#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "mover/mover_internal.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

constexpr std::string_view kMarkerExt = ".json";

std::string MarkerDir(const std::string& dest) { return path::Join({path::Dir(dest), kMarkerFolder}); }

}  // namespace

std::string MarkerPath(const std::string& dest) {
  return path::Join({MarkerDir(dest), path::Base(dest) + std::string(kMarkerExt)});
}

std::optional<Marker> ReadMarker(Context& ctx, const std::string& dest) {
  auto text = ctx.sys.files->ReadFile(MarkerPath(dest));
  if (!text) return std::nullopt;
  auto j = ParseJson(*text);
  if (!j || !j->is_object()) return std::nullopt;
  Marker m;
  for (auto [key, out] : {std::pair{"id", &m.id}, {"install", &m.install}, {"operation", &m.operation}}) {
    auto it = j->find(key);
    if (it == j->end() || !it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  return m;
}

Status WriteMarker(Context& ctx, const std::string& dest, const Marker& m) {
  Files& files = *ctx.sys.files;
  const std::string dir = MarkerDir(dest);
  TRY_STATUS(files.MakeDirs(dir));
  // Run as administrator, the markers that every start trusts are kept out of
  // reach of the user's own processes.
  if (ctx.sys.elevation && ctx.sys.elevation->IsAdmin()) TRY_STATUS(files.ProtectFolder(dir));
  Json j = {{"id", m.id}, {"install", m.install}, {"operation", m.operation}};
  return files.SaveFile(MarkerPath(dest), DumpJson(j));
}

void DropMarker(Context& ctx, const std::string& dest) {
  Files& files = *ctx.sys.files;
  (void)files.Remove(MarkerPath(dest));
  (void)files.Remove(MarkerDir(dest));  // only an empty folder goes
  (void)files.Remove(path::Dir(dest));  // and "Moved Programs" with it, when nothing else is there
}

std::vector<std::string> MarkedFolders(Context& ctx, const std::string& hold) {
  std::vector<std::string> out;
  auto entries = ctx.sys.files->List(path::Join({hold, kMarkerFolder}));
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.dir || !e.name.ends_with(kMarkerExt) || e.name.size() == kMarkerExt.size()) continue;
    out.push_back(path::Join({hold, e.name.substr(0, e.name.size() - kMarkerExt.size())}));
  }
  return out;
}

void AdoptMoves(Context& ctx, const std::vector<Install>& installs) {
  Volumes& volumes = *ctx.sys.volumes;
  for (const auto& i : installs) {
    if (i.moved_to.empty() || i.broken || !InHoldFolder(ctx, i.moved_to)) continue;
    const std::string volume = volumes.VolumeName(i.moved_to);
    if (IEquals(volume, volumes.VolumeName(i.path)) || volumes.TypeOf(volumes.Root(volume)) != DriveType::Fixed)
      continue;
    if (Exists(*ctx.sys.files, MarkerPath(i.moved_to))) continue;  // its own, or another install's: left as it is
    auto id = NewId(ctx);
    if (id) (void)WriteMarker(ctx, i.moved_to, Marker{*id, i.path, kMoveOperation});
  }
}

}  // namespace vk::mover
