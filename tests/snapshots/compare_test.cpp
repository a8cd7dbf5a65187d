// Two snapshots of one folder compared: exactly the folders whose size
// changed, a folder one side folded compared at its parent's level, and the
// largest 200 changes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "snapshots/build.h"
#include "snapshots/snapshots.h"

namespace vk::snapshots {
namespace {

using test::Below;
using test::Build;

// Each change as "path before after change kind", in the order given.
std::vector<std::string> Texts(const std::vector<Change>& changes) {
  std::vector<std::string> out;
  for (const Change& c : changes)
    out.push_back(Strf("%s %llu %llu %lld %s", c.path.c_str(), static_cast<unsigned long long>(c.before),
                       static_cast<unsigned long long>(c.after), static_cast<long long>(c.change),
                       ToJson(c)["kind"].get<std::string>().c_str()));
  return out;
}

std::string Text(std::string_view rel, std::uint64_t before, std::uint64_t after, std::string_view kind) {
  return Strf("%s %llu %llu %lld %s", Below(rel).c_str(), static_cast<unsigned long long>(before),
              static_cast<unsigned long long>(after), static_cast<long long>(after) - static_cast<long long>(before),
              std::string(kind).c_str());
}

Comparison Compared(const Snapshot& a, const Snapshot& b) {
  auto c = Compare(a, b);
  EXPECT_TRUE(c) << c.error().message;
  return c ? *c : Comparison{};
}

TEST(SnapshotCompare, ExactlyTheFoldersWhoseSizeChanged) {
  const Snapshot older =
      Build({{"a/b/c/d", 10}, {"a/e", 5}, {"f", 7}, {"f/g", 3}, {"h", 4}, {"h/i", 1}, {"j/k", 6}}, 1'700'000'000);
  // A file added deep inside a, f removed with what it held, n new, and in j
  // one file moved from k into j itself: j's size stays.
  const Snapshot newer =
      Build({{"a/b/c/d", 15}, {"a/e", 5}, {"h", 4}, {"h/i", 1}, {"j", 2}, {"j/k", 4}, {"n/m", 8}}, 1'700'086'400);
  const Comparison c = Compared(older, newer);
  EXPECT_EQ(c.path, test::PaperFolder());
  EXPECT_EQ(c.total_change, 5 - 10 + 8);
  EXPECT_EQ(c.from, older.taken);
  EXPECT_EQ(c.to, newer.taken);
  EXPECT_EQ(c.omitted, 0);
  EXPECT_EQ(Texts(c.changes), (std::vector<std::string>{
                                  Text("f", 10, 0, "gone"),
                                  Text("n", 0, 8, "new"),
                                  Text("n/m", 0, 8, "new"),
                                  Text("a", 15, 20, "grew"),
                                  Text("a/b", 10, 15, "grew"),
                                  Text("a/b/c", 10, 15, "grew"),
                                  Text("a/b/c/d", 10, 15, "grew"),
                                  Text("f/g", 3, 0, "gone"),
                                  Text("j/k", 6, 4, "shrank"),
                              }));
  // The same the other way round: the older is the older whichever comes first.
  EXPECT_EQ(Texts(Compared(newer, older).changes), Texts(c.changes));

  // Nothing changed: no changes, sent as null.
  const Comparison same = Compared(older, older);
  EXPECT_TRUE(same.changes.empty());
  EXPECT_EQ(same.total_change, 0);
  EXPECT_TRUE(ToJson(same)["changes"].is_null());
}

TEST(SnapshotCompare, EmptyFoldersNewOrGoneAreNoChange) {
  const Snapshot older = Build({{"empty"}, {"kept", 3}});
  const Snapshot newer = Build({{"kept", 3}, {"fresh/inside"}});
  EXPECT_TRUE(Compared(older, newer).changes.empty());
}

TEST(SnapshotCompare, AFolderFoldedOnOneSideIsComparedAtItsParentsLevel) {
  const Snapshot whole = Build({{"a", 1}, {"a/x", 10}, {"a/y", 20}, {"b", 5}});
  // a holds x and y only as part of itself; x grew by 2 meanwhile, and b got a new folder.
  const Snapshot folded = Build({{"a", 33, 0, 0, true}, {"b", 5}, {"b/new", 4}}, 1'700'086'400);
  const std::vector<std::string> want{Text("b", 5, 9, "grew"), Text("b/new", 0, 4, "new"), Text("a", 31, 33, "grew")};
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(Texts(Compared(whole, folded).changes)), sorted(want));
  // Folded in the older one: x and y are not new either.
  Snapshot older_folded = folded;
  older_folded.taken = whole.taken;
  Snapshot newer_whole = whole;
  newer_whole.taken = folded.taken;
  EXPECT_EQ(sorted(Texts(Compared(older_folded, newer_whole).changes)),
            sorted({Text("a", 33, 31, "shrank"), Text("b", 9, 5, "shrank"), Text("b/new", 4, 0, "gone")}));
}

TEST(SnapshotCompare, LargestChangeFirstAndAtMostTwoHundred) {
  std::vector<test::Row> before, after;
  for (int i = 0; i < 300; ++i) {
    const std::string name = Strf("f%03d", i);
    before.push_back({name, 1000});
    // Grown or shrunk by i bytes, every third one shrunk; f000 unchanged.
    after.push_back({name, static_cast<std::uint64_t>(i % 3 == 0 ? 1000 - i : 1000 + i)});
  }
  // Two of one change: by path.
  after[150].size = 1000 + 299;
  const Comparison c = Compared(Build(before), Build(after, 1'700'086'400));
  ASSERT_EQ(c.changes.size(), kMaxChanges);
  EXPECT_EQ(c.omitted, 299 - 200);
  EXPECT_EQ(c.changes[0].path, Below("f150"));
  EXPECT_EQ(c.changes[1].path, Below("f299"));
  EXPECT_EQ(c.changes[1].change, 299);
  EXPECT_EQ(c.changes[2].path, Below("f298"));
  EXPECT_EQ(c.changes[2].change, 298);
  EXPECT_EQ(c.changes[3].change, -297);
  for (std::size_t i = 1; i < c.changes.size(); ++i)
    EXPECT_GE(std::abs(c.changes[i - 1].change), std::abs(c.changes[i].change)) << i;
  // The ones left out are the 99 smallest, of 1 to 99 bytes.
  EXPECT_EQ(std::abs(c.changes.back().change), 100);
}

TEST(SnapshotCompare, SnapshotsOfTwoFoldersAreNotCompared) {
  const Snapshot a = Build({{"x", 1}});
  const Snapshot b = Build({{"x", 1}}, 1'700'000'000, false, test::PaperFolder() + "2");
  auto c = Compare(a, b);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message, Strf("those snapshots are of two folders, %s and %s", a.path.c_str(), b.path.c_str()));
}

TEST(SnapshotDiff, AFolderComesBeforeAllItHoldsAndTheyFollowAtOnce) {
  const Snapshot older = Build({{"a/b", 1}, {"a/c/d", 1}, {"e", 1}, {"g/h/i", 1}});
  const Snapshot newer = Build({{"a/b", 2}, {"a/c/d", 3}, {"a/new/deep", 4}, {"e", 2}, {"e/f", 1}}, 1'700'086'400);
  const std::vector<Change> all = Diff(older, newer);
  ASSERT_EQ(all.size(), 11u);  // a, a/b, a/c, a/c/d, a/new, a/new/deep, e, e/f, g, g/h, g/h/i
  auto inside = [](const std::string& p, const std::string& folder) {
    return p.size() > folder.size() && p.starts_with(folder) && path::IsSeparator(p[folder.size()]);
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::size_t end = i + 1;
    while (end < all.size() && inside(all[end].path, all[i].path)) ++end;
    for (std::size_t j = end; j < all.size(); ++j) EXPECT_FALSE(inside(all[j].path, all[i].path)) << all[j].path;
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(inside(all[j].path, all[i].path)) << all[j].path;
  }
}

}  // namespace
}  // namespace vk::snapshots
