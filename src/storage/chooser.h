#pragma once
// Which Files a storage call reads a folder through: a drive's file table
// where one serves, else the walker.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/time.h"
#include "platform/files.h"
#include "storage/storage.h"

namespace vk::storage {

// A read-only Files over a drive's table, and the records it left out.
struct TableView {
  std::shared_ptr<Files> files;
  std::int64_t skipped = 0;
};

class FilesChooser {
 public:
  virtual ~FilesChooser() = default;
  // The table that serves the folder at `path`; none where the walker must.
  virtual std::optional<TableView> TableFor(const std::string& path) = 0;
  // The files as the system lists them.
  virtual Files& Walker() = 0;
};

// Analyze, LargestFiles and AnalyzeTree over the table that serves the
// folder; where none does, or the table cannot answer for the folder (one
// reached through a junction, say), over the walker.
vk::Result<Analysis> Analyze(FilesChooser& chooser, const std::string& path);
vk::Result<Largest> LargestFiles(FilesChooser& chooser, const std::string& path, std::int64_t n,
                                 std::optional<Time> changed_before = std::nullopt);
vk::Result<Tree> AnalyzeTree(FilesChooser& chooser, const std::string& path, int depth, const Time& now,
                             bool every_folder = false);

}  // namespace vk::storage
