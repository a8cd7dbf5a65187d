// One search at a time: a new one stops the one before, and a cancel stops
// only the one under way.
#include <gtest/gtest.h>

#include "duplicates/duplicates.h"

namespace vk {
namespace {

TEST(Searches, ANewSearchStopsTheOneBeforeAndCancelStopsTheLatest) {
  duplicates::Searches searches;
  searches.Cancel();  // none under way: nothing to stop
  std::stop_token first = searches.Begin();
  EXPECT_FALSE(first.stop_requested());
  std::stop_token second = searches.Begin();
  EXPECT_TRUE(first.stop_requested());
  EXPECT_FALSE(second.stop_requested());
  searches.Cancel();
  EXPECT_TRUE(second.stop_requested());
  EXPECT_FALSE(searches.Begin().stop_requested());
}

}  // namespace
}  // namespace vk
