#pragma once
// The Storage view's operations: what fills a folder, the largest files, and
// showing an item in the file manager.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"

namespace vk {

Result<Json> AnalyzeFolder(App& app, const std::string& folder);
// `days`, when given, keeps only files not changed for that many days.
Result<Json> LargestFiles(App& app, const std::string& folder, std::optional<std::int64_t> days);
// The folder as a tree with its file types; options: {"depth": 1..6}.
Result<Json> AnalyzeTree(App& app, const std::string& folder, const std::optional<Json>& options);
// Opens the file manager at the item, which must be named by a full path.
Status RevealInExplorer(App& app, const std::string& path);

// What AnalyzeFolder would answer for a folder of an NTFS volume, read from
// its file table: an image file, or on Windows a drive ("\\.\D:"). With
// `largest`, LargestFiles' answer with that many files instead. `folder` is
// written from the volume's root with either separator; an image's paths in
// the answer start at its root ("/docs/a.txt"), a drive's at its letter.
Result<Json> AnalyzeImage(const Sys& sys, const std::string& image, const std::string& folder,
                          std::optional<std::int64_t> largest);

}  // namespace vk
