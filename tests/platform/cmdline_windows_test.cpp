// The quoting read back by the system's own splitter.
#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/cmdline.h"
#include "platform/windows/win.h"

#include <shellapi.h>

namespace vk {
namespace {

TEST(WindowsCommandLineWin, SplitsBackToTheSameArguments) {
  const std::vector<std::string> args = {"",
                                         "plain",
                                         "with space",
                                         "C:\\My Dir\\",
                                         "say \"hi\"",
                                         "a\\\\\"b c",
                                         "trailing\\\\",
                                         "/select,C:\\a b\\ü.txt",
                                         "\t",
                                         "\\\\server\\share\\x y"};
  std::wstring line = Widen(WindowsCommandLine("prog.exe", args));
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &n);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> got;
  for (int i = 1; i < n; ++i) got.push_back(Narrow(argv[i]));
  LocalFree(static_cast<void*>(argv));
  EXPECT_EQ(got, args);
}

}  // namespace
}  // namespace vk
