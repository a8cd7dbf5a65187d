// The duplicate operations through the table: options checked as usage, a
// search cancelled from another call, progress as events, and recycling as
// work the program's end waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/app.h"
#include "app/app_fixture.h"
#include "fakes/forwarding_files.h"
#include "platform/recyclebin.h"

namespace vk {
namespace {

// Files that run a hook at each file opened for reading.
struct HookedFiles final : fakes::ForwardingFiles {
  using ForwardingFiles::ForwardingFiles;
  std::function<void()> on_read;
  Result<std::unique_ptr<FileReader>> OpenRead(const std::string& p) override {
    if (on_read) on_read();
    return real.OpenRead(p);
  }
};

// A bin that sees whether the program's end would wait for it.
struct WatchingBin final : RecycleBin {
  App* app = nullptr;
  std::vector<int> running;
  std::uint32_t SHQueryRecycleBin(ShQueryRbInfo&) override { return 0; }
  std::uint32_t SHEmptyRecycleBin(std::uint32_t) override { return 0; }
  Status Recycle(const std::string& path) override {
    running.push_back(app->lasting.Running());
    return NativeFiles().Remove(path);
  }
};

struct DuplicatesOps : test::AppFixture {
  HookedFiles files{NativeFiles()};
  WatchingBin bin;
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> events;

  DuplicatesOps() {
    dir.Write("tree/a/big.bin", std::string(20'000, 'x'));
    dir.Write("tree/b/big.bin", std::string(20'000, 'x'));
    dir.Write("tree/a/small.txt", "same");
    dir.Write("tree/b/small.txt", "same");
    sys.files = &files;
    sys.recycle_bin = &bin;
    Start(ShellContext{nullptr,
                       [this](const std::string& name, const Json& payload) {
                         std::lock_guard lock(mu);
                         events.emplace_back(name, payload);
                       },
                       nullptr});
    bin.app = app.get();
  }
  Result<Json> Find(Json options = nullptr) {
    return Call(*app, "FindDuplicates", Json::array({dir.At("tree"), options}));
  }
};

TEST_F(DuplicatesOps, FindsTheGroupsAndSendsProgress) {
  auto r = Find();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["groups"].size(), 2u);
  EXPECT_EQ((*r)["wastedBytes"], 20'004);
  EXPECT_EQ((*r)["partial"], false);
  std::lock_guard lock(mu);
  ASSERT_FALSE(events.empty());
  for (const auto& [name, payload] : events) EXPECT_EQ(name, "duplicates:progress");
  EXPECT_EQ(events.back().second["phase"], "done");
}

TEST_F(DuplicatesOps, CancelStopsTheSearchWhichAnswersWhatItConfirmed) {
  std::atomic<bool> cancelled{false};
  files.on_read = [this, &cancelled] { cancelled = Call(*app, "CancelDuplicates", Json::array()).has_value(); };
  auto r = Find();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(cancelled);
  EXPECT_EQ((*r)["partial"], true);
  // Stopped while comparing ends: the large copies, which need a full read,
  // are never confirmed; the small ones may have been by files read meanwhile.
  for (const auto& g : (*r)["groups"].is_null() ? Json::array() : (*r)["groups"]) EXPECT_EQ(g["size"], 4);
  // The next search is not stopped by the last one's cancel.
  files.on_read = nullptr;
  auto again = Find();
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["partial"], false);
}

TEST_F(DuplicatesOps, BadOptionsAreUsageErrors) {
  struct Case {
    Json options;
    const char* error;
  };
  const Case cases[] = {
      {Json{{"depth", 2}}, "unknown option \"depth\""},
      {Json{{"minSize", "1"}}, "option minSize must be a whole number"},
      {Json{{"minSize", 1.5}}, "option minSize must be a whole number"},
      {Json{{"minSize", -1}}, "option minSize can't be negative"},
      {Json{{"includeHidden", 1}}, "option includeHidden must be true or false"},
  };
  for (const auto& c : cases) {
    auto r = Find(c.options);
    ASSERT_FALSE(r) << c.options.dump();
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_TRUE(r.error().usage) << c.error;
  }
  auto small = Find(Json{{"minSize", 5}, {"includeHidden", false}});
  ASSERT_TRUE(small) << small.error().message;
  EXPECT_EQ((*small)["groups"].size(), 1u);
}

TEST_F(DuplicatesOps, RecyclingIsWorkTheEndWaitsFor) {
  auto r = Call(
      *app, "RecycleDuplicates",
      Json::array({dir.At("tree/a/big.bin"), Json::array({dir.At("tree/b/big.bin"), dir.At("tree/b/small.txt")})}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["recycled"], Json::array({dir.At("tree/b/big.bin")}));
  EXPECT_EQ((*r)["freed"], 20'000);
  EXPECT_EQ((*r)["refused"][0]["reason"], "it differs from the copy kept");
  EXPECT_EQ(bin.running, std::vector<int>{1});
  EXPECT_EQ(app->lasting.Running(), 0);
}

}  // namespace
}  // namespace vk
