// Only true copies of the kept file go to the bin, each proven so right then;
// everything else stays where it is, with its reason.
#include <gtest/gtest.h>

#include <map>

#include "base/paths.h"
#include "duplicates/duplicates.h"
#include "duplicates/fixture.h"

namespace vk {
namespace {

// The Windows build's tests never touch the real bin: this one takes the
// file away and remembers it.
struct TakingBin final : RecycleBin {
  std::vector<std::string> taken;
  std::uint32_t SHQueryRecycleBin(ShQueryRbInfo&) override { return 0; }
  std::uint32_t SHEmptyRecycleBin(std::uint32_t) override { return 0; }
  Status Recycle(const std::string& path) override {
    TRY_STATUS(NativeFiles().Remove(path));
    taken.push_back(path);
    return {};
  }
};

struct RecycleTest : ::testing::Test, test::DuplicateTree {
  duplicates::Excluded excluded = duplicates::ProgramFolders(sys);
  std::unique_ptr<RecycleBin> bin;
  const std::string keep = dir.At("a/photo.jpg");

  RecycleTest() {
#ifdef _WIN32
    bin = std::make_unique<TakingBin>();
#else
    env.vars["XDG_DATA_HOME"] = dir.At("data");
    bin = RecycleBinFor(env, NativeFiles());
#endif
  }
  bool There(std::string_view rel) { return Exists(NativeFiles(), dir.At(rel)); }
};

TEST_F(RecycleTest, OnlyTrueCopiesMoveAndTheRestSayWhy) {
  // Changed since a search found it a copy.
  dir.Write("b/photo (copy).jpg", test::Bytes(test::kLarge - 1, 'a'));
  std::string differs = test::Bytes(test::kLarge, 'a');
  differs[test::kLarge / 2] ^= 1;
  dir.Write("d/differs.jpg", differs);
  dir.Write("d/copy.jpg", test::Bytes(test::kLarge, 'a'));
  const bool other_name = test::HardLink(keep, dir.At("a/photo-too.jpg"));
  const bool through_link = test::SymLink(dir.At("a"), dir.At("alias"));
  std::map<std::string, std::string> want = {
      {dir.At("c/deep/renamed.bin"), ""},
      {dir.At("d/copy.jpg"), ""},
      {dir.At("b/photo (copy).jpg"), "it differs from the copy kept"},
      {dir.At("d/differs.jpg"), "it differs from the copy kept"},
      {dir.At("Apps/Foo/photo.jpg"), "it is in a program's folder"},
      {dir.At("ProgramRoot/Bar/photo.jpg"), "it is in a program's folder"},
      {dir.At("gone/photo.jpg"), "it is no longer there"},
      {dir.At("a"), "it is not a file"},
      {"photo.jpg", "it is not a full path"},
  };
  if (other_name) want[dir.At("a/photo-too.jpg")] = "it is another name of the copy kept";
  if (through_link) want[dir.At("alias/photo.jpg")] = "it is the copy kept";
  if (links.symbolic) want[dir.At("a/photo-link.jpg")] = "it is a link";
  std::vector<std::string> remove;
  for (const auto& [p, why] : want) remove.push_back(p);

  auto r = duplicates::Recycle(NativeFiles(), bin.get(), keep, remove, excluded);
  ASSERT_TRUE(r) << r.error().message;
  std::map<std::string, std::string> got;
  for (const auto& p : r->recycled) got[p] = "";
  for (const auto& f : r->refused) got[f.path] = f.reason;
  EXPECT_EQ(got, want);
  EXPECT_EQ(r->recycled.size(), 2u);
  EXPECT_EQ(r->freed, 2 * test::kLarge);
  for (const auto& [p, why] : want)
    if (path::IsAbs(p) && !p.ends_with("gone" + std::string(1, path::kSeparator) + "photo.jpg"))
      EXPECT_EQ(Exists(NativeFiles(), p), !why.empty()) << p;
  EXPECT_TRUE(There("a/photo.jpg"));
#ifndef _WIN32
  // In the test's trash, each with its record.
  for (const char* name : {"renamed.bin", "copy.jpg"}) {
    EXPECT_TRUE(There(std::string("data/Trash/files/") + name)) << name;
    auto info = NativeFiles().ReadFile(dir.At(std::string("data/Trash/info/") + name + ".trashinfo"));
    ASSERT_TRUE(info) << name;
    EXPECT_NE(info->find("\nPath=" + dir.At("")), std::string::npos) << *info;
  }
#endif
}

TEST_F(RecycleTest, AKeptCopyThatIsGoneOrAlsoToGoIsAnErrorAndNothingMoves) {
  struct Case {
    std::string keep;
    std::vector<std::string> remove;
    const char* error;
  };
  const Case cases[] = {
      {dir.At("gone.jpg"), {dir.At("b/photo (copy).jpg")}, "the copy to keep is no longer there"},
      {keep, {dir.At("b/photo (copy).jpg"), keep}, "the copy to keep is also among the copies to recycle"},
      {keep,
       {dir.At("b/photo (copy).jpg"), dir.At("a/../a/photo.jpg")},
       "the copy to keep is also among the copies to recycle"},
      {"photo.jpg", {dir.At("b/photo (copy).jpg")}, "choose the copy to keep by its full path"},
      {dir.At("a"), {dir.At("b/photo (copy).jpg")}, "the copy to keep is not a file"},
  };
  for (const auto& c : cases) {
    auto r = duplicates::Recycle(NativeFiles(), bin.get(), c.keep, c.remove, excluded);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_TRUE(There("b/photo (copy).jpg")) << c.error;
  }
  auto none = duplicates::Recycle(NativeFiles(), nullptr, keep, {dir.At("b/photo (copy).jpg")}, excluded);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "there is no Recycle Bin on this system");
  EXPECT_TRUE(There("b/photo (copy).jpg"));
}

}  // namespace
}  // namespace vk
