#include "app/storage_ops.h"

#include <algorithm>
#include <cctype>

#include "base/paths.h"
#include "base/text.h"
#include "ntfs/ntfs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/rawvolume.h"
#include "platform/shell.h"
#include "storage/storage.h"

namespace vk {
namespace {

// Records the table left out make an answer partial, as places a walk cannot read do.
void Count(storage::Analysis& a, std::int64_t skipped) {
  a.skipped += skipped;
  a.partial = a.partial || skipped > 0;
}
void Count(storage::Tree& t, std::int64_t skipped) {
  t.skipped += skipped;
  t.partial = t.partial || skipped > 0;
}
void Count(storage::Largest& l, std::int64_t skipped) { l.partial = l.partial || skipped > 0; }

// Runs a storage call over the file table of the folder's drive where one
// serves it; otherwise, or when the table cannot answer for the folder (one
// reached through a junction, say), over the walker.
template <class Run>
auto OverDrive(App& app, const std::string& folder, Run run) -> decltype(run(*app.sys.files)) {
  if (auto view = app.tables.For(app.sys, folder)) {
    if (auto answer = run(*view->files)) {
      Count(*answer, view->skipped);
      return answer;
    }
  }
  return run(*app.sys.files);
}

// Whether the path names a whole drive ("\\.\D:"), which Windows alone opens.
bool IsDrivePath(std::string_view p) {
  return p.size() == 6 && p.substr(0, 4) == "\\\\.\\" && p[5] == ':' && std::isalpha(static_cast<unsigned char>(p[4]));
}

// Gives every path of an answer its place on the image: `from` (the root the
// table was read at) becomes `to`.
void Reroot(Json& answer, const std::string& from, const std::string& to) {
  std::string base = from;
  while (!base.empty() && path::IsSeparator(base.back())) base.pop_back();
  auto fix = [&](Json& p) {
    std::string s = p.get<std::string>();
    if (!s.starts_with(base) || (s.size() > base.size() && !path::IsSeparator(s[base.size()]))) return;
    std::string rest = s.substr(base.size());
    while (!rest.empty() && path::IsSeparator(rest.front())) rest.erase(0, 1);
    p = to + rest;
  };
  if (answer.contains("path")) fix(answer["path"]);
  for (const char* list : {"entries", "files"})
    if (answer.contains(list) && answer[list].is_array())
      for (auto& e : answer[list]) fix(e["path"]);
}

}  // namespace

Result<Json> AnalyzeImage(const Sys& sys, const std::string& image, const std::string& folder,
                          std::optional<std::int64_t> largest) {
  if (!sys.raw_volumes) return Fail(kNotBuilt);
  auto volume = sys.raw_volumes->Open(image);
  if (!volume) return Fail(volume.error());
  auto table = ntfs::ReadTable(**volume);
  if (!table) return Fail(Strf("%s: %s", image.c_str(), table.error().message.c_str()));
  // An image has no drive letter; it is read at a stand-in root that no real
  // path can name, and its paths are then written from "/" (or "\").
  bool drive = IsDrivePath(image);
  std::string root = drive ? image.substr(4, 2) + "\\" : path::kSeparator == '/' ? "/" : "\\\\image\\root\\";
  std::string shown = drive ? root : std::string(1, path::kSeparator);
  auto files = ntfs::TableFiles(*table, root);
  // Either separator, whichever system reads the image.
  std::string rel = folder;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  rel = path::FromSlash(rel);
  while (!rel.empty() && path::IsSeparator(rel.front())) rel.erase(0, 1);
  std::string target = rel.empty() ? root : path::Join({root, rel});
  if (!files->Lstat(target)) return Fail(Strf("%s is not a folder of %s", Quote(folder).c_str(), image.c_str()));
  std::int64_t skipped = ntfs::Skipped(**table);
  Json answer;
  if (largest) {
    auto l = TRY(storage::LargestFiles(*files, target, *largest));
    Count(l, skipped);
    answer = storage::ToJson(l);
  } else {
    auto a = TRY(storage::Analyze(*files, target));
    Count(a, skipped);
    answer = storage::ToJson(a);
  }
  std::string from = path::Clean(root);
  if (!drive && from != shown) Reroot(answer, from, shown);
  return answer;
}

Result<Json> AnalyzeFolder(App& app, const std::string& folder) {
  return storage::ToJson(TRY(OverDrive(app, folder, [&](Files& files) { return storage::Analyze(files, folder); })));
}

Result<Json> LargestFiles(App& app, const std::string& folder, std::optional<std::int64_t> days) {
  std::optional<Time> before;
  if (days) {
    if (*days < 0 || *days > 36'500) return Fail("days must be between 0 and 36500");
    before = Time::FromUnixNanos(app.sys.clock->Now().UnixNanos() - *days * 86'400'000'000'000);
  }
  return storage::ToJson(TRY(OverDrive(app, folder, [&](Files& files) {
    return storage::LargestFiles(files, folder, storage::kDefaultLargest, storage::Steady(), before);
  })));
}

Result<Json> AnalyzeTree(App& app, const std::string& folder, const std::optional<Json>& options) {
  int depth = storage::kDefaultTreeDepth;
  if (options && !options->is_null()) {
    if (!options->is_object()) return Fail("the options must be an object");
    for (auto it = options->begin(); it != options->end(); ++it) {
      if (it.key() != "depth") return Fail(Strf("unknown option %s", Quote(it.key()).c_str()));
      const Json& v = it.value();
      if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > storage::kMaxTreeDepth)
        return Fail(Strf("option depth must be between 1 and %d", storage::kMaxTreeDepth));
      depth = v.get<int>();
    }
  }
  Time now = app.sys.clock->Now();
  return storage::ToJson(
      TRY(OverDrive(app, folder, [&](Files& files) { return storage::AnalyzeTree(files, folder, depth, now); })));
}

Status RevealInExplorer(App& app, const std::string& path) {
  std::string p = path::Clean(path);
  // A relative path would be taken from wherever the program was started.
  if (!path::IsAbs(p)) return Fail("choose a full path");
  if (!app.sys.files->Lstat(p)) return Fail(kItemGone);
  RevealCommand c = RevealCommandFor(p);
  return app.sys.shell->Start(c.program, c.args);
}

}  // namespace vk
