#include "program/analyze_image.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "base/paths.h"
#include "base/text.h"
#include "ntfs/ntfs.h"
#include "platform/files.h"
#include "platform/rawvolume.h"
#include "storage/storage.h"

namespace vk::program {
namespace {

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

// What AnalyzeFolder would answer for a folder of an NTFS volume, read from
// its file table: an image file, or on Windows a drive ("\\.\D:"). With
// `largest`, LargestFiles' answer with that many files instead. `folder` is
// written from the volume's root with either separator; an image's paths in
// the answer start at its root ("/docs/a.txt"), a drive's at its letter.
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
    storage::AddSkipped(l, skipped);
    answer = storage::ToJson(l);
  } else {
    auto a = TRY(storage::Analyze(*files, target));
    storage::AddSkipped(a, skipped);
    answer = storage::ToJson(a);
  }
  std::string from = path::Clean(root);
  if (!drive && from != shown) Reroot(answer, from, shown);
  return answer;
}

}  // namespace

int RunAnalyzeImage(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output) {
  std::vector<std::string> words;
  std::optional<std::int64_t> largest;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] != "--largest") {
      words.push_back(args[i]);
      continue;
    }
    largest = storage::kDefaultLargest;
    if (i + 1 < args.size() && !args[i + 1].empty() &&
        args[i + 1].find_first_not_of("0123456789") == std::string::npos) {
      auto n = std::strtoll(args[++i].c_str(), nullptr, 10);
      if (n < 1 || n > 100'000) return PrintUsage(output, "analyze-image: --largest takes 1 to 100000 files");
      largest = n;
    }
  }
  if (words.empty() || words.size() > 2)
    return PrintUsage(output, "analyze-image: name an image and at most one folder");
  return PrintAnswer(output, AnalyzeImage(sys, words[0], words.size() > 1 ? words[1] : "", largest));
}

}  // namespace vk::program
