#include "storage/chooser.h"

namespace vk::storage {
namespace {

template <class Run>
auto OverDrive(FilesChooser& chooser, const std::string& folder, Run run) -> decltype(run(chooser.Walker())) {
  if (auto view = chooser.TableFor(folder)) {
    if (auto answer = run(*view->files)) {
      AddSkipped(*answer, view->skipped);
      return answer;
    }
  }
  return run(chooser.Walker());
}

}  // namespace

vk::Result<Analysis> Analyze(FilesChooser& chooser, const std::string& path) {
  return OverDrive(chooser, path, [&](Files& files) { return Analyze(files, path); });
}

vk::Result<Largest> LargestFiles(FilesChooser& chooser, const std::string& path, std::int64_t n,
                                 std::optional<Time> changed_before) {
  return OverDrive(chooser, path, [&](Files& files) { return LargestFiles(files, path, n, Steady(), changed_before); });
}

vk::Result<Tree> AnalyzeTree(FilesChooser& chooser, const std::string& path, int depth, const Time& now,
                             bool every_folder) {
  return OverDrive(chooser, path,
                   [&](Files& files) { return AnalyzeTree(files, path, depth, now, Steady(), every_folder); });
}

}  // namespace vk::storage
