// The proof a copy must pass before the other may go: every file of the one
// going is whole in the one kept, or was cut off while being copied from it.
#include <fstream>

#include "mover/fixture.h"

namespace vk {
namespace {

using test::MoverTest;

TEST(ContentMatch, WhatACopyCutOffMidFileLeaves) {
  struct Case {
    const char* name;
    std::string whole, part;
    bool held;
  };
  const std::string z(3, '\0');
  const Case cases[] = {
      {"the same bytes", "abcdef", "abcdef", true},
      {"cut off", "abcdef", "abc", true},
      {"cut off into a file of the full size", "abcdef", "abc" + z, true},
      {"empty", "abcdef", "", true},
      {"only zeros", "abcdef", std::string(6, '\0'), true},
      {"one byte changed", "abcdef", "abcdXf", false},
      {"data after the zeros", "abcdef", std::string("ab\0\0ef", 6), false},
      {"longer with data", "abc", "abcd", false},
      {"longer with zeros", "abc", "abc" + z, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentMatch{}.Feed(c.whole, c.part), c.held) << c.name;
    // Fed in chunks, the answer is the same.
    ContentMatch chunked;
    bool held = true;
    for (std::size_t i = 0; i < std::max(c.whole.size(), c.part.size()); i += 2) {
      auto slice = [i](const std::string& s) { return i < s.size() ? std::string_view(s).substr(i, 2) : ""; };
      held = held && chunked.Feed(slice(c.whole), slice(c.part));
    }
    EXPECT_EQ(held, c.held) << c.name << ", in chunks";
  }
}

TEST_F(MoverTest, HoldsAllOfWantsEveryFileWholeInAnotherFolder) {
  const std::string kept = OnC("Kept"), going = OnD("Going");
  Write(path::Join({kept, "a.txt"}), "alpha");
  Write(path::Join({kept, "sub", "b.bin"}), std::string(5000, 'b'));
  Write(path::Join({kept, "extra.txt"}), "only here");
  EXPECT_TRUE(mover::HoldsAllOf(files, kept, going)) << "a folder that is not there holds nothing";
  Write(path::Join({going, "a.txt"}), "alpha");
  ASSERT_TRUE(NativeFiles().MakeDirs(path::Join({going, "empty"})));
  EXPECT_TRUE(mover::HoldsAllOf(files, kept, going));
  Write(path::Join({going, "sub", "b.bin"}), std::string(100, 'b'));  // cut off mid-file
  EXPECT_TRUE(mover::HoldsAllOf(files, kept, going));
  EXPECT_FALSE(mover::HoldsAllOf(files, going, kept)) << "a partial copy never holds the whole";

  Write(path::Join({going, "sub", "b.bin"}), std::string(100, 'X'));
  EXPECT_FALSE(mover::HoldsAllOf(files, kept, going)) << "other bytes";
  Write(path::Join({going, "sub", "b.bin"}), std::string(5000, 'b'));
  Write(path::Join({going, "new.txt"}), "not kept anywhere");
  EXPECT_FALSE(mover::HoldsAllOf(files, kept, going)) << "a file the kept folder lacks";
  ASSERT_TRUE(NativeFiles().Remove(path::Join({going, "new.txt"})));
  EXPECT_TRUE(mover::HoldsAllOf(files, kept, going));

  // One folder, or one inside the other, is no second copy.
  EXPECT_FALSE(mover::HoldsAllOf(files, kept, kept));
  EXPECT_FALSE(mover::HoldsAllOf(files, kept, path::Join({kept, "sub"})));
  EXPECT_FALSE(mover::HoldsAllOf(files, path::Join({kept, "sub"}), kept));
  // Nor is a link to the folder going, nor a folder holding a link the kept one lacks.
  const std::string through = OnC("Through");
  if (!test::MakeDirLink(going, through)) GTEST_SKIP() << "no directory links here";
  EXPECT_FALSE(mover::HoldsAllOf(files, through, going));
  EXPECT_FALSE(mover::HoldsAllOf(files, going, through));
  ASSERT_TRUE(test::MakeDirLink(OnC("Elsewhere"), path::Join({going, "link"})));
  EXPECT_FALSE(mover::HoldsAllOf(files, kept, going));
  ASSERT_TRUE(test::MakeDirLink(OnC("Elsewhere"), path::Join({kept, "link"})));
  EXPECT_TRUE(mover::HoldsAllOf(files, kept, going));
}

}  // namespace
}  // namespace vk
