#include "cleanup/keep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_internal.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "fakes/forwarding_files.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/file_times.h"
#include "support/tempdir.h"

namespace vk::cleanup {
namespace {

const std::vector<std::string> kIds = {"user-temp", "chrome-cache", "recycle-bin"};

TEST(KeepList, EntriesAreCheckedAndPathsCleaned) {
  const std::string abs = path::Join({test::TempDir().Path(), "kept"});
  struct Case {
    std::string entry;
    std::string want;  // the stored form, or the error when `fails`
    bool fails;
  };
  const Case cases[] = {
      {"user-temp:*.log", "user-temp:*.log", false},
      {"chrome-cache:report-??.txt", "chrome-cache:report-??.txt", false},
      {abs + "/./inner//", path::Join({abs, "inner"}), false},
      {"", "a keep entry can't be empty", true},
      {"  ", "a keep entry can't be empty", true},
      {"relative/file.txt", "a kept path must be absolute: \"relative/file.txt\"", true},
      {"nosuch:*.log", "unknown cleanup target \"nosuch\"", true},
      {"recycle-bin:*.jpg", kRecycleBinKept, true},
      {"user-temp:", "the pattern after user-temp: is empty", true},
      {"user-temp:sub/*.log", "a pattern matches file names, so it can't hold / or \\", true},
      {"user-temp:sub\\*.log", "a pattern matches file names, so it can't hold / or \\", true},
#ifdef _WIN32
      {"C:\\", "a whole drive can't be kept; choose a folder or a file", true},
#else
      {"/", "a whole drive can't be kept; choose a folder or a file", true},
#endif
  };
  for (const auto& c : cases) {
    auto r = CheckKeepEntry(c.entry, kIds);
    if (c.fails) {
      ASSERT_FALSE(r) << c.entry;
      EXPECT_EQ(r.error().message, c.want) << c.entry;
    } else {
      ASSERT_TRUE(r) << c.entry << ": " << r.error().message;
      EXPECT_EQ(*r, c.want);
    }
  }
}

TEST(KeepList, NamePatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.log", "setup.log", true},
      {"*.log", "setup.log.old", false},
      {"*.log", ".log", true},
      {"report-??.txt", "report-01.txt", true},
      {"report-??.txt", "report-1.txt", false},
      {"*", "", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"??.txt", "\xc3\xa9\xc3\xa0.txt", true},  // one wildcard per character, not per byte
      {"*é*", "caf\xc3\xa9-1", true},
      {"exact", "exact", true},
      {"exact", "exactly", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(KeepList, PathsKeepThemselvesAndWhatIsInside) {
  test::TempDir dir;
  KeepRules rules = ParseKeep({dir.At("kept"), dir.At("file.txt"), "user-temp:*.LOG", "not an entry"});
  EXPECT_TRUE(KeptPath(rules, dir.At("kept")));
  EXPECT_TRUE(KeptPath(rules, dir.At("kept/inner/a.txt")));
  EXPECT_FALSE(KeptPath(rules, dir.At("kept-too/a.txt")));  // a name that only starts the same
  EXPECT_TRUE(KeptPath(rules, dir.At("file.txt")));
  EXPECT_FALSE(KeptPath(rules, dir.At("file.txt.bak")));
  EXPECT_TRUE(KeptName(rules, "user-temp", "a.LOG"));
  EXPECT_FALSE(KeptName(rules, "chrome-cache", "a.LOG"));  // a pattern keeps in its own target only
#ifdef _WIN32
  EXPECT_TRUE(KeptPath(rules, dir.At("KEPT/a.txt")));
  EXPECT_TRUE(KeptName(rules, "user-temp", "a.log"));
#else
  EXPECT_FALSE(KeptPath(rules, dir.At("KEPT/a.txt")));
  EXPECT_FALSE(KeptName(rules, "user-temp", "a.log"));
#endif
}

// Real folders: the user's temp folder (kept a day) with old and new files, an
// editor's own file, a link to a folder outside, and one entry of each kind.
struct KeepTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  std::string temp = dir.At("temp");
  Context ctx;

  KeepTest() {
    clock.t = test::RealNow();
    Sys sys;
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &NativeFiles();
    ctx = {sys, nullptr, [this] { return temp; }};
    File("temp/big.bin", 5000, 48);
    File("temp/a/one.tmp", 300, 48);
    File("temp/a/two.tmp", 300, 48);
    File("temp/a/b/deep.dat", 70, 48);
    File("temp/new.tmp", 900, 1);        // too new
    File("temp/~$draft.docx", 800, 48);  // an editor's own
    File("temp/setup.log", 120, 48);     // kept by pattern
    File("temp/keepme/x.dat", 40, 48);   // kept folder
    File("temp/keepme/y/z.dat", 60, 48);
    File("temp/c/precious.txt", 10, 48);  // kept file
    File("outside/family.jpg", 9999, 48);
    std::error_code ec;
    std::filesystem::create_directory_symlink(dir.At("outside"), dir.At("temp/link"), ec);
    linked = !ec;
    SetAgeOfFolders();
  }
  void File(std::string_view rel, std::size_t size, double hours) {
    dir.Write(rel, std::string(size, 'x'));
    test::SetAge(dir.At(rel), clock.t, hours);
  }
  void SetAgeOfFolders() {
    for (const char* f : {"temp/a/b", "temp/a", "temp/keepme/y", "temp/keepme", "temp/c"})
      if (Exists(NativeFiles(), dir.At(f))) test::SetAge(dir.At(f), clock.t, 48);
  }
  void Keep(std::vector<std::string> entries) { ctx.keep = ParseKeep(entries); }
  std::vector<std::string> Entries() const {
    return {dir.At("temp/keepme"), dir.At("temp/c/precious.txt"), "user-temp:*.log"};
  }
  // Every file below the folder, by path.
  std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it)
      if (it->is_regular_file() && !it->is_symlink()) out.insert(path::Clean(it->path().string()));
    return out;
  }
  Preview All(const PreviewOptions& o = {.limit = kMaxPreviewLimit}) {
    auto p = PreviewTarget(ctx, "user-temp", o, false);
    EXPECT_TRUE(p) << p.error().message;
    return p ? *p : Preview{};
  }
  bool linked = false;
};

TEST_F(KeepTest, ThePreviewIsExactlyWhatACleanThenDeletes) {
  Keep(Entries());
  Preview p = All();
  std::set<std::string> to_go, kept;
  for (const auto& f : p.files) (f.kept ? kept : to_go).insert(path::Clean(f.path));
  EXPECT_EQ(to_go, (std::set<std::string>{dir.At("temp/big.bin"), dir.At("temp/a/one.tmp"), dir.At("temp/a/two.tmp"),
                                          dir.At("temp/a/b/deep.dat")}));
  EXPECT_EQ(kept, (std::set<std::string>{dir.At("temp/setup.log"), dir.At("temp/keepme/x.dat"),
                                         dir.At("temp/keepme/y/z.dat"), dir.At("temp/c/precious.txt")}));
  EXPECT_EQ(p.total_files, 8);
  EXPECT_EQ(p.total_bytes, 5000u + 300 + 300 + 70 + 120 + 40 + 60 + 10);
  EXPECT_EQ(p.kept_files, 4);
  EXPECT_EQ(p.kept_bytes, 120u + 40 + 60 + 10);

  // The scan agrees with the preview, kept files apart.
  auto scan = Scan(ctx, false);
  auto report = std::find_if(scan.begin(), scan.end(), [](const TargetReport& r) { return r.id == "user-temp"; });
  ASSERT_NE(report, scan.end());
  EXPECT_EQ(report->files, 4);
  EXPECT_EQ(report->bytes, 5000u + 300 + 300 + 70);
  EXPECT_EQ(report->kept_files, 4);
  EXPECT_EQ(report->kept_bytes, 120u + 40 + 60 + 10);

  const auto before = FilesUnder(temp);
  auto results = Clean(ctx, {"user-temp"}, false);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].deleted, 4);
  const auto after = FilesUnder(temp);
  std::set<std::string> deleted;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(deleted, deleted.end()));
  EXPECT_EQ(deleted, to_go);
  for (const auto& k : kept) EXPECT_TRUE(Exists(NativeFiles(), k)) << k;
  // The emptied old folders go; a kept folder and the folder above a kept file stay.
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("temp/a")));
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("temp/keepme/y")));
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("temp/c")));
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("outside/family.jpg")));
  if (linked) {
    EXPECT_TRUE(NativeFiles().Lstat(dir.At("temp/link"))->link);
  }
}

TEST_F(KeepTest, RemovingAnEntryLetsTheNextCleanDeleteIt) {
  Keep(Entries());
  (void)Clean(ctx, {"user-temp"}, false);
  ASSERT_TRUE(Exists(NativeFiles(), dir.At("temp/c/precious.txt")));
  SetAgeOfFolders();  // the clean touched them
  Keep({dir.At("temp/keepme"), "user-temp:*.log"});
  auto results = Clean(ctx, {"user-temp"}, false);
  EXPECT_EQ(results[0].deleted, 1);
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("temp/c/precious.txt")));
  EXPECT_TRUE(Exists(NativeFiles(), dir.At("temp/setup.log")));
}

TEST_F(KeepTest, WithNothingKeptTheScanReportsNoKeptShare) {
  auto scan = Scan(ctx, false);
  auto report = std::find_if(scan.begin(), scan.end(), [](const TargetReport& r) { return r.id == "user-temp"; });
  ASSERT_NE(report, scan.end());
  EXPECT_EQ(report->files, 8);
  Json j = ToJson(*report);
  EXPECT_FALSE(j.contains("keptFiles"));
  EXPECT_FALSE(j.contains("keptBytes"));
}

TEST_F(KeepTest, PagesFollowOneOrderAndTheFilterNarrowsTotalsToo) {
  File("temp/tie-b.tmp", 300, 48);  // the same size as a/one.tmp and a/two.tmp: ordered by path
  Preview whole = All();
  ASSERT_EQ(whole.files.size(), 9u);
  for (std::size_t i = 1; i < whole.files.size(); ++i) {
    const auto &a = whole.files[i - 1], &b = whole.files[i];
    EXPECT_TRUE(a.bytes > b.bytes || (a.bytes == b.bytes && a.path < b.path)) << a.path << " " << b.path;
  }
  std::vector<std::string> paged;
  for (std::int64_t offset = 0; offset < 12; offset += 2) {
    Preview page = All({.offset = offset, .limit = 2});
    EXPECT_EQ(page.total_files, 9);
    EXPECT_EQ(page.offset, offset);
    for (const auto& f : page.files) paged.push_back(f.path);
  }
  std::vector<std::string> want;
  for (const auto& f : whole.files) want.push_back(f.path);
  EXPECT_EQ(paged, want);

  Preview tmp = All({.limit = 10, .filter = ".TMP"});
  EXPECT_EQ(tmp.total_files, 3);
  EXPECT_EQ(tmp.total_bytes, 900u);
  for (const auto& f : tmp.files) EXPECT_NE(Lower(f.path).find(".tmp"), std::string::npos) << f.path;
}

TEST_F(KeepTest, ThePreviewRefusesWhatItCannotShowAndChangesNothing) {
  const auto before = FilesUnder(temp);
  struct Case {
    std::string_view id;
    Json options;
    std::string error;
  };
  const Case cases[] = {
      {"no-such", nullptr, "unknown cleanup target \"no-such\""},
      {"windows-temp", nullptr, kNeedsAdmin},
      {"user-temp", Json{{"limit", 0}}, "option limit must be between 1 and 5000"},
      {"user-temp", Json{{"limit", 5001}}, "option limit must be between 1 and 5000"},
      {"user-temp", Json{{"offset", -1}}, "option offset can't be negative"},
      {"user-temp", Json{{"offset", "2"}}, "option offset must be a whole number"},
      {"user-temp", Json{{"filter", 3}}, "option filter must be a text"},
      {"user-temp", Json{{"sort", "name"}}, "unknown option \"sort\""},
      {"user-temp", Json::array(), "the options must be an object"},
  };
  for (const auto& c : cases) {
    auto o = ParsePreviewOptions(c.options);
    std::string error = o ? "" : o.error().message;
    if (o) {
      auto p = PreviewTarget(ctx, c.id, *o, false);
      error = p ? "" : p.error().message;
    }
    EXPECT_EQ(error, c.error) << c.id << " " << c.options.dump();
  }
  EXPECT_EQ(FilesUnder(temp), before);
}

// A bin whose item records lie in the folders a test gives.
struct RecordsBin final : RecycleBin {
  std::vector<std::string> folders;
  std::uint32_t SHQueryRecycleBin(ShQueryRbInfo&) override { return 0; }
  std::uint32_t SHEmptyRecycleBin(std::uint32_t) override { return 0; }
  std::vector<std::string> ItemFolders() override { return folders; }
  Status Recycle(const std::string&) override { return Fail("not in these tests"); }
};

// A $I record as Windows writes it: version, size, FILETIME, then the path
// (version 1: a field of 260 UTF-16 units; version 2: its length first).
std::string Record(int version, std::uint64_t bytes, std::uint64_t filetime, const std::string& path) {
  std::string out;
  auto le = [&](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::u16string wide = Utf8ToUtf16(path);
  le(version, 8);
  le(bytes, 8);
  le(filetime, 8);
  if (version == 2) le(wide.size() + 1, 4);
  std::size_t units = version == 1 ? 260 : wide.size() + 1;
  for (std::size_t i = 0; i < units; ++i) le(i < wide.size() ? wide[i] : 0, 2);
  return out;
}

TEST_F(KeepTest, TheRecycleBinListsItsItemsFromTheirRecords) {
  const std::uint64_t filetime = 134'000'000'000'000'000;  // early 2025
  const std::string photos = dir.At("Photos/2019"), letter = dir.At("Documents/letter (ü).docx");
  dir.Write("bin1/$IABC123", Record(2, 5000, filetime, photos));
  dir.Write("bin1/$RABC123/a.jpg", "x");
  dir.Write("bin1/$IDEF456.docx", Record(1, 300, filetime, letter));
  dir.Write("bin1/$RDEF456.docx", "x");
  dir.Write("bin1/$IGONE.txt", Record(2, 9999, filetime, dir.At("gone.txt")));  // its item was emptied
  dir.Write("bin1/$IBAD.txt", Record(3, 9999, filetime, dir.At("bad.txt")));    // an unknown version
  dir.Write("bin1/$RBAD.txt", "x");
  dir.Write("bin2/$ISHORT", std::string(30, '\2'));
  dir.Write("bin2/$RSHORT", "x");
  RecordsBin bin;
  ctx.bin = &bin;
  auto none = PreviewTarget(ctx, "recycle-bin", {}, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "the items of the Recycle Bin can't be listed on this system");

  bin.folders = {dir.At("bin1"), dir.At("bin2"), dir.At("no-bin-here")};
  auto p = PreviewTarget(ctx, "recycle-bin", {}, false);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->total_files, 2);
  EXPECT_EQ(p->total_bytes, 5300u);
  ASSERT_EQ(p->files.size(), 2u);
  EXPECT_EQ(p->files[0].path, photos);
  EXPECT_EQ(p->files[0].bytes, 5000u);
  EXPECT_EQ(p->files[0].modified, FromFiletime(filetime));
  EXPECT_EQ(p->files[1].path, letter);
  EXPECT_FALSE(p->files[1].kept);
  auto filtered = PreviewTarget(ctx, "recycle-bin", {.filter = "LETTER"}, false);
  ASSERT_TRUE(filtered);
  EXPECT_EQ(filtered->total_files, 1);
}

// Any file may lie in a bin folder: its records are read no further than the
// largest a record can be, and the largest that can be still reads.
TEST_F(KeepTest, RecycleBinRecordsAreReadNoFurtherThanARecordCanReach) {
  struct Reads final : fakes::ForwardingFiles {
    using ForwardingFiles::ForwardingFiles;
    int whole = 0;
    std::size_t most = 0;
    Result<std::string> ReadFile(const std::string& p) override {
      ++whole;
      return real.ReadFile(p);
    }
    Result<std::string> ReadFileUpTo(const std::string& p, std::size_t max_bytes) override {
      most = std::max(most, max_bytes);
      return real.ReadFileUpTo(p, max_bytes);
    }
  } files(NativeFiles());
  constexpr std::size_t kLongest = 32767;  // UTF-16 units of a path, with its NUL
  const std::uint64_t filetime = 134'000'000'000'000'000;
  std::string longest = dir.At("long-");
  longest += std::string(kLongest - 1 - Utf8ToUtf16(longest).size(), 'x');
  dir.Write("bin/$ILONGEST", Record(2, 100, filetime, longest));
  dir.Write("bin/$ITOOLONG", Record(2, 200, filetime, longest + "x"));
  dir.Write("bin/$IJUNK", Record(2, 300, filetime, dir.At("junk.txt")) + std::string(4 << 20, 'j'));
  dir.Write("bin/$IOLD", Record(1, 400, filetime, dir.At("old.txt")) + std::string(4 << 20, 'j'));
  for (const char* item : {"bin/$RLONGEST", "bin/$RTOOLONG", "bin/$RJUNK", "bin/$ROLD"}) dir.Write(item, "x");

  auto items = ReadRecycledItems(files, {dir.At("bin")});
  std::map<std::uint64_t, std::string> by_size;
  for (const auto& i : items) by_size[i.bytes] = i.path;
  EXPECT_EQ(by_size, (std::map<std::uint64_t, std::string>{
                         {100, longest}, {300, dir.At("junk.txt")}, {400, dir.At("old.txt")}}));
  EXPECT_EQ(files.whole, 0);
  EXPECT_LE(files.most, 24 + 4 + 2 * kLongest);
}

}  // namespace
}  // namespace vk::cleanup
