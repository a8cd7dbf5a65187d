// A tree deeper than the system's path limit: both searches say they are not whole.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/native.h"
#include "storage/storage.h"
#include "support/tempdir.h"

namespace vk {
namespace {

// Folders of 150-character names, 40 deep: past the levels a walk holds open
// and past PATH_MAX's 4096 bytes. Made and removed through open folder
// handles, as no path can name the bottom.
class DeepTree {
 public:
  explicit DeepTree(const std::string& root) : name_(150, 'd') {
    fds_.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
    for (int i = 0; i < 40 && fds_.back() >= 0; ++i) {
      ::mkdirat(fds_.back(), name_.c_str(), 0700);
      fds_.push_back(::openat(fds_.back(), name_.c_str(), O_RDONLY | O_DIRECTORY));
    }
    int fd = ::openat(fds_.back(), "bottom.bin", O_WRONLY | O_CREAT, 0600);
    ok_ = fd >= 0 && ::write(fd, "0123456789", 10) == 10;
    if (fd >= 0) ::close(fd);
  }
  ~DeepTree() {
    ::unlinkat(fds_.back(), "bottom.bin", 0);
    for (std::size_t i = fds_.size() - 1; i > 0; --i) {
      ::close(fds_[i]);
      ::unlinkat(fds_[i - 1], name_.c_str(), AT_REMOVEDIR);
    }
    ::close(fds_[0]);
  }
  bool Ok() const { return ok_; }

 private:
  std::string name_;
  std::vector<int> fds_;
  bool ok_ = false;
};

TEST(DeepTree, AnalyzeAndLargestFilesAgreeThatTheBottomWasNotReached) {
  test::TempDir d;
  d.Write("top.bin", "12");
  DeepTree tree(d.Path());
  ASSERT_TRUE(tree.Ok());

  auto analysed = storage::Analyze(NativeFiles(), d.Path());
  ASSERT_TRUE(analysed) << analysed.error().message;
  EXPECT_GE(analysed->skipped, 1);

  auto largest = storage::LargestFiles(NativeFiles(), d.Path(), 50);
  ASSERT_TRUE(largest) << largest.error().message;
  EXPECT_TRUE(largest->partial);
  ASSERT_FALSE(largest->files.empty());
  EXPECT_EQ(largest->files.front().name, "top.bin");
}

}  // namespace
}  // namespace vk
#endif
