// Libraries opened on first use: a missing one, or one without a function
// asked for, is named in the error; the functions found are the library's.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/library.h"

namespace vk {
namespace {

TEST(Library, FindsItsFunctionsOrSaysWhatIsMissing) {
  posix::Library libc("libc.so.6", "the C library");
  EXPECT_EQ(libc.Failure(), "");
  auto length = libc.Get<decltype(&std::strlen)>("strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ(libc.Get<decltype(&std::strlen)>("no_such_function_anywhere"), nullptr);
  EXPECT_EQ(libc.Failure(), "the C library has no no_such_function_anywhere");

  posix::Library missing("libnot-installed-anywhere.so.9", "the imaginary library");
  EXPECT_EQ(missing.Get<decltype(&std::strlen)>("strlen"), nullptr);
  EXPECT_TRUE(missing.Failure().starts_with("the imaginary library is not available: ")) << missing.Failure();
  EXPECT_NE(missing.Failure().find("libnot-installed-anywhere.so.9"), std::string::npos) << missing.Failure();
}

}  // namespace
}  // namespace vk
