#pragma once
// What the tree's walks share with their tests: the folders one walk meets.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/storage.h"

namespace vk::storage {

// Every folder one walk meets, in the walk's order, each with the files
// directly in it. A walk reads a folder's entries before anything below the
// next of them, so the folders open at any moment are one line from the
// walk's root down, and an entry's folder is always on it.
class FolderRows {
 public:
  // The walk of the folder at `root`, which is named `name` in its own folder.
  FolderRows(std::string root, std::string name) : rows_{{std::move(name), 0, {}}}, open_{{std::move(root), 0}} {}

  // Meets an entry of the folder `dir` (named as the walk names it): answers
  // that folder's row, and gives a folder a row of its own, which the walk
  // goes into next.
  std::uint32_t Meet(const std::string& dir, const FileInfo& e) {
    while (open_.size() > 1 && open_.back().first != dir) open_.pop_back();
    const std::uint32_t in = open_.back().second;
    if (e.dir) {
      auto row = static_cast<std::uint32_t>(rows_.size());
      rows_.push_back({e.name, in, {}});
      std::string path = dir;
      JoinName(path, e.name);
      open_.emplace_back(std::move(path), row);
    }
    return in;
  }
  void Add(std::uint32_t row, const Amount& a) { rows_[row].own += a; }
  std::vector<FolderRow>& Rows() { return rows_; }

 private:
  std::vector<FolderRow> rows_;
  std::vector<std::pair<std::string, std::uint32_t>> open_;
};

}  // namespace vk::storage
