#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/env.h"

namespace vk {
namespace {

// An environment that keeps the port's own rules for its folders.
struct VarsOnly final : Env {
  std::map<std::string, std::string, std::less<>> vars;
  std::optional<std::string> Lookup(std::string_view name) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
};

TEST(Env, TemporaryFolderIsTmpdirElseTmp) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::string want;
  };
  for (const Case& c : {Case{"/scratch/t", "/scratch/t"}, Case{"", "/tmp"}, Case{std::nullopt, "/tmp"}}) {
    VarsOnly env;
    if (c.tmpdir) env.vars["TMPDIR"] = *c.tmpdir;
    EXPECT_EQ(env.TempFolder(), c.want) << c.tmpdir.value_or("(unset)");
  }
}

TEST(Env, KnownFoldersAreNotAvailableWithoutTheSystem) {
  VarsOnly env;
  for (KnownFolder id : {KnownFolder::Startup, KnownFolder::CommonStartup}) {
    auto dir = env.Folder(id);
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().code, kErrNotSupported);
  }
}

}  // namespace
}  // namespace vk
