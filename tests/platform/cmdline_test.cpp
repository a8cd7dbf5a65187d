#include "platform/cmdline.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(WindowsCommandLine, QuotesEachArgumentByTheSplittingRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"/E", "/E"},
      {R"(C:\Apps\Foo)", R"(C:\Apps\Foo)"},
      {R"(C:\Program Files\Foo)", R"("C:\Program Files\Foo")"},
      {R"(a\\b)", R"(a\\b)"},  // backslashes not before a quote stay as they are
      {"/select,C:\\Program Files\\App", R"("/select,C:\Program Files\App")"},
      {"tab\there", "\"tab\there\""},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\My Dir\)", R"("C:\My Dir\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\"b c)", R"("a\\\\\"b c")"},
  };
  for (const auto& [arg, want] : cases) EXPECT_EQ(WindowsQuoteArg(arg), want) << arg;
  EXPECT_EQ(WindowsCommandLine("explorer.exe", {"/select,C:\\a b\\c.txt"}), R"(explorer.exe "/select,C:\a b\c.txt")");
}

}  // namespace
}  // namespace vk
