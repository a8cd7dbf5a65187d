// `veskari export-ncdu`: the export's text for walks that a script plays (odd
// names, places that could not be read, where folders end), for a tree of
// files that tell which file they are, and the command as the program runs it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <optional>

#include "appinfo/appinfo.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "fakes/fake_clock.h"
#include "fakes/faulty_files.h"
#include "fakes/mem_files.h"
#include "platform/native.h"
#include "program/export_ncdu.h"
#include "support/tempdir.h"

namespace vk::program {
namespace {

using fakes::MemFiles;

const Time kNow = Time::FromUnixNanos(1'700'000'000'000'000'000);

// The first line: the format's version, then this program and kNow.
std::string Header() {
  return std::string("[1,2,{\"progname\":\"veskari\",\"progver\":\"") + appinfo::kVersion +
         "\",\"timestamp\":1700000000},\n";
}

// A walk played from a script: its entries and errors as a walk hands them
// over, whatever the system, for what a real tree cannot show everywhere.
struct ScriptedWalk final : fakes::ForwardingFiles {
  struct Step {
    std::string dir;
    FileInfo entry;
    std::optional<Error> err;
  };
  std::vector<Step> steps;
  Status walk_error;

  explicit ScriptedWalk(Files& real) : ForwardingFiles(real) {}
  Status Walk(const std::string&, WalkOrder, const WalkFn& fn) override {
    if (!walk_error) return walk_error;
    for (const Step& s : steps)
      if (fn(s.dir, s.entry, s.err ? &*s.err : nullptr) == WalkStep::Stop) break;
    return {};
  }
};

FileInfo Folder(std::string name) {
  FileInfo f;
  f.name = std::move(name);
  f.dir = true;
  return f;
}
FileInfo File(std::string name, std::uint64_t size, std::uint64_t allocated) {
  FileInfo f;
  f.name = std::move(name);
  f.regular = true;
  f.size = size;
  f.allocated = allocated;
  return f;
}

// The whole export as one text, or the error.
Result<std::string> Export(Files& files, const std::string& folder) {
  std::string text;
  Status done = ExportNcdu(files, folder, kNow, [&text](std::string_view bytes) -> Status {
    text += bytes;
    return {};
  });
  if (!done) return Fail(done.error());
  return text;
}

struct ExportNcduTest : ::testing::Test {
  MemFiles mem;
  ScriptedWalk walk{mem};
  const std::string root = MemFiles::Root();
  const std::string quoted_root = DumpJson(Json(root));
  std::string At(std::string_view rel) const { return MemFiles::At(rel); }
  // The export whose root holds `entries` after its own info object.
  std::string Whole(std::string_view entries) const {
    return Header() + "[{\"name\":" + quoted_root + "}" + std::string(entries) + "]]\n";
  }
};

// Names go out as JSON strings, escaped where JSON requires it; a name that
// is not UTF-8 keeps its bytes as "\udcXX", as every answer of the program does.
TEST_F(ExportNcduTest, EscapesNamesAsJsonRequires) {
  struct Case {
    std::string name;
    std::string written;
  };
  const Case cases[] = {
      {"plain.txt", R"("plain.txt")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\there", R"("tab\there")"},
      {"new\nline\r", R"("new\nline\r")"},
      {std::string("nul\0in", 6), R"("nul\u0000in")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f)"
                       "\x7f\""},
      {"\u00e9t\u00e9 \u65e5\u672c \U0001F600", "\"\u00e9t\u00e9 \u65e5\u672c \U0001F600\""},
      {"bad\xff", R"("bad\udcff")"},
  };
  for (const auto& c : cases) {
    walk.steps = {{root, File(c.name, 1, 0), std::nullopt}};
    auto text = Export(walk, root);
    ASSERT_TRUE(text) << c.written;
    EXPECT_EQ(*text, Whole(",\n{\"name\":" + c.written + ",\"asize\":1}"));
    auto parsed = ParseJson(*text);
    ASSERT_TRUE(parsed) << c.written;
    EXPECT_EQ((*parsed)[3][1]["name"].get<std::string>(), c.name) << c.written;
  }
}

// A folder that could not be listed comes again with its error: it becomes
// an array of its info object alone, marked, and the walk goes on at its
// level; an entry that could not be looked up is marked where it stands.
TEST_F(ExportNcduTest, MarksWhatCouldNotBeReadWhereItStands) {
  const std::string sub = path::Join({root, "sub"});
  const std::string deep = path::Join({sub, "deep"});
  walk.steps = {
      {root, Folder("locked"), std::nullopt},
      {root, Folder("locked"), Error{"list: access is denied"}},  // again: it could not be listed
      {root, Folder("sub"), std::nullopt},
      {sub, Folder("deep"), std::nullopt},
      {deep, File("x", 3, 4096), std::nullopt},
      {sub, FileInfo{.name = "gone"}, Error{"lstat: not found"}},  // could not be looked up
      {sub, Folder("shut"), std::nullopt},
      {sub, Folder("shut"), Error{"list: access is denied"}},  // again, the last of its folder
      {root, File("z", 0, 0), std::nullopt},
  };
  auto text = Export(walk, root);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, Whole(",\n"
                         "[{\"name\":\"locked\",\"read_error\":true}],\n"
                         "[{\"name\":\"sub\"},\n"
                         "[{\"name\":\"deep\"},\n"
                         "{\"name\":\"x\",\"asize\":3,\"dsize\":4096}],\n"
                         "{\"name\":\"gone\",\"read_error\":true},\n"
                         "[{\"name\":\"shut\",\"read_error\":true}]],\n"
                         "{\"name\":\"z\"}"));
  ASSERT_TRUE(ParseJson(*text));

  // The last entry of all a folder that could not be listed, and a folder
  // left empty at the end: every array closes.
  walk.steps = {{root, Folder("a"), std::nullopt},
                {path::Join({root, "a"}), Folder("b"), std::nullopt},
                {path::Join({root, "a"}), Folder("b"), Error{"list: access is denied"}}};
  text = Export(walk, root);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, Whole(",\n[{\"name\":\"a\"},\n[{\"name\":\"b\",\"read_error\":true}]]"));
  walk.steps = {{root, Folder("empty"), std::nullopt}};
  text = Export(walk, root);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, Whole(",\n[{\"name\":\"empty\"}]"));
}

// A folder that cannot be listed at all is an error, and nothing is written.
TEST_F(ExportNcduTest, ARootThatCannotBeListedWritesNothing) {
  walk.walk_error = Fail("list " + root + ": access is denied", kErrAccessDenied);
  int calls = 0;
  Status done = ExportNcdu(walk, root, kNow, [&calls](std::string_view) -> Status {
    ++calls;
    return {};
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "list " + root + ": access is denied");
  EXPECT_EQ(calls, 0);
}

// The sink's first error ends the export: the walk stops and nothing more is sent.
TEST_F(ExportNcduTest, StopsAtTheSinksFirstError) {
  for (int i = 0; i < 3000; ++i) walk.steps.push_back({root, File(Strf("file-with-a-long-name-%05d", i), 1, 0), {}});
  int calls = 0;
  Status done = ExportNcdu(walk, root, kNow, [&calls](std::string_view bytes) -> Status {
    ++calls;
    EXPECT_FALSE(bytes.empty());
    return Fail("disk full");
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "disk full");
  EXPECT_EQ(calls, 1);
}

// Through the walk itself: folders nested in name order, links as entries of
// no size, each name of a file of several names marked with the file's
// number, and where the listing does not tell how many names a file has (as
// on Windows), the file's own figures.
TEST_F(ExportNcduTest, WritesWhatTheWalkMeets) {
  auto file = [](std::uint64_t size, std::uint64_t allocated, FileId id, std::uint32_t links) {
    FileInfo f = File("", size, allocated);
    f.id = id;
    f.links = links;
    return f;
  };
  mem.File("b/shared", file(10, 4096, {1, 77}, 2));
  mem.File("a/c/shared-too", file(10, 4096, {1, 77}, 2));
  mem.File("a/one", file(5, 4096, {1, 78}, 1));
  // The listing holds 3 bytes from before the file was written through another name.
  FileInfo listed_stale = file(9, 8192, {1, 90}, 0);
  mem.File("w/stale", listed_stale, 3);
  mem.nodes[At("w/stale")].listed.links = 0;
  mem.nodes[At("w/stale")].own.links = 2;
  mem.File("w/single", file(6, 4096, {1, 91}, 0));
  mem.nodes[At("w/single")].own.links = 1;
  FileInfo cloud = file(7, 0, {1, 92}, 1);
  cloud.cloud = true;
  mem.File("w/online-only", cloud);
  FileInfo link;
  link.name = "link";
  link.link = true;
  mem.nodes[At("link")] = {link, link};
  FileInfo pipe;
  pipe.name = "pipe";
  mem.nodes[At("pipe")] = {pipe, pipe};

  auto text = Export(mem, root);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            Whole(",\n"
                  "[{\"name\":\"a\"},\n"
                  "[{\"name\":\"c\"},\n"
                  "{\"name\":\"shared-too\",\"asize\":10,\"dsize\":4096,\"ino\":77,\"hlnkc\":true,\"nlink\":2}],\n"
                  "{\"name\":\"one\",\"asize\":5,\"dsize\":4096}],\n"
                  "[{\"name\":\"b\"},\n"
                  "{\"name\":\"shared\",\"asize\":10,\"dsize\":4096,\"ino\":77,\"hlnkc\":true,\"nlink\":2}],\n"
                  "{\"name\":\"link\",\"notreg\":true},\n"
                  "{\"name\":\"pipe\",\"notreg\":true},\n"
                  "[{\"name\":\"w\"},\n"
                  "{\"name\":\"online-only\",\"asize\":7},\n"
                  "{\"name\":\"single\",\"asize\":6,\"dsize\":4096},\n"
                  "{\"name\":\"stale\",\"asize\":9,\"dsize\":8192,\"ino\":90,\"hlnkc\":true,\"nlink\":2}]"));
}

// Through a real folder whose sub-folder cannot be listed: the walk hands it
// over again right after it, and the export marks it there.
TEST(ExportNcdu, MarksAFolderOfARealTreeThatCannotBeListed) {
  test::TempDir d;
  d.Write("a/in.txt", "12345");
  d.Write("a/locked/secret", "x");
  d.Write("b.txt", "12");
  fakes::FaultyFiles faulty(NativeFiles());
  faulty.fail_reads = {"locked"};
  auto text = Export(faulty, d.Path());
  ASSERT_TRUE(text);
  auto parsed = ParseJson(*text);
  ASSERT_TRUE(parsed) << *text;
  const Json& top = (*parsed)[3];
  ASSERT_EQ(top.size(), 3u) << *text;
  EXPECT_EQ(top[0]["name"], d.Path());
  const Json& a = top[1];
  ASSERT_TRUE(a.is_array()) << *text;
  EXPECT_EQ(a[0], Json({{"name", "a"}}));
  EXPECT_EQ(a[1]["name"], "in.txt");
  EXPECT_EQ(a[1]["asize"], 5);
  EXPECT_EQ(a[2], Json::array({Json({{"name", "locked"}, {"read_error", true}})}));
  EXPECT_EQ(top[2]["name"], "b.txt");
  EXPECT_EQ(top[2]["asize"], 2);
}

struct RunExportNcduTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeClock clock;
  fakes::FaultyFiles files{NativeFiles()};
  Sys sys;
  std::vector<std::string> err;
  std::string out;

  RunExportNcduTest() {
    sys.files = &files;
    sys.clock = &clock;
    dir.Write("tree/sub/a.bin", "12345");
    dir.Write("tree/b.txt", "12");
  }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"veskari", "export-ncdu"});
    return RunExportNcdu(args, sys,
                         CallOutput{[](const std::string&) { ADD_FAILURE() << "a line on standard output"; },
                                    [this](const std::string& line) { err.push_back(line); }},
                         [this](std::string_view bytes) -> Status {
                           out += bytes;
                           return {};
                         });
  }
};

TEST_F(RunExportNcduTest, RefusesAWrongCall) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string tree = dir.At("tree");
  const Case cases[] = {
      {{}, "export-ncdu: name a folder and at most one file"},
      {{tree, dir.At("one.json"), dir.At("two.json")}, "export-ncdu: name a folder and at most one file"},
      {{"-x", tree}, "export-ncdu: unknown option \"-x\""},
      {{tree, "--apparent-size"}, "export-ncdu: unknown option \"--apparent-size\""},
  };
  for (const auto& c : cases) {
    err.clear();
    EXPECT_EQ(Run(c.args), kExitUsage) << c.message;
    ASSERT_EQ(err.size(), 2u) << c.message;
    EXPECT_EQ(err[0], c.message);
    EXPECT_EQ(err[1], kUsageText);
  }
  EXPECT_EQ(out, "");
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("one.json")));
}

TEST_F(RunExportNcduTest, AMissingFolderIsNamed) {
  const std::string missing = dir.At("missing");
  EXPECT_EQ(Run({missing, dir.At("out.json")}), 1);
  EXPECT_EQ(err, std::vector<std::string>{"export-ncdu: " + Quote(missing) + ": that folder isn't available"});
  EXPECT_EQ(out, "");
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("out.json")));
  EXPECT_FALSE(Exists(NativeFiles(), dir.At("out.json.tmp")));
}

// FILE holds what standard output gets, and replaces what was there.
TEST_F(RunExportNcduTest, AFileHoldsWhatStandardOutputGets) {
  const std::string file = dir.At("out.json");
  dir.Write("out.json", "an older export");
  ASSERT_EQ(Run({dir.At("tree")}), 0);
  const std::string streamed = out;
  out.clear();
  ASSERT_EQ(Run({dir.At("tree"), "-"}), 0);
  EXPECT_EQ(out, streamed);
  out.clear();
  ASSERT_EQ(Run({dir.At("tree"), file}), 0);
  EXPECT_EQ(err, std::vector<std::string>{});
  EXPECT_EQ(out, "");
  EXPECT_EQ(NativeFiles().ReadFile(file).value_or("unreadable"), streamed);
  EXPECT_FALSE(Exists(NativeFiles(), file + ".tmp"));
  auto parsed = ParseJson(streamed);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)[3][0]["name"], dir.At("tree"));
}

// An export that fails leaves FILE as it was, and no temporary beside it.
TEST_F(RunExportNcduTest, AFailedExportLeavesTheFileAsItWas) {
  const std::string file = dir.At("out.json");
  dir.Write("out.json", "an older export");
  files.fail_reads = {"tree"};
  EXPECT_EQ(Run({dir.At("tree"), file}), 1);
  ASSERT_EQ(err.size(), 1u);
  EXPECT_TRUE(err[0].starts_with("export-ncdu: ")) << err[0];
  EXPECT_NE(err[0].find("access is denied"), std::string::npos) << err[0];
  EXPECT_EQ(NativeFiles().ReadFile(file).value_or("unreadable"), "an older export");
  EXPECT_FALSE(Exists(NativeFiles(), file + ".tmp"));

  // The replacing rename refused: the same.
  files.fail_reads.clear();
  files.fail_writes = {"out.json"};
  err.clear();
  EXPECT_EQ(Run({dir.At("tree"), file}), 1);
  EXPECT_EQ(err.size(), 1u);
  EXPECT_EQ(NativeFiles().ReadFile(file).value_or("unreadable"), "an older export");
  EXPECT_FALSE(Exists(NativeFiles(), file + ".tmp"));
}

// A temporary's name that is already taken is someone else's file: it is
// neither written through (a link to another file) nor replaced nor removed.
TEST_F(RunExportNcduTest, ATemporaryNameAlreadyTakenIsLeftAlone) {
  const std::string file = dir.At("out.json");
  dir.Write("out.json", "an older export");
  dir.Write("out.json.tmp", "the user's own notes");
  EXPECT_EQ(Run({dir.At("tree"), file}), 1);
  ASSERT_EQ(err.size(), 1u);
  EXPECT_NE(err[0].find("already there"), std::string::npos) << err[0];
  EXPECT_EQ(NativeFiles().ReadFile(file + ".tmp").value_or("gone"), "the user's own notes");
  EXPECT_EQ(NativeFiles().ReadFile(file).value_or("unreadable"), "an older export");
#ifndef _WIN32
  ASSERT_TRUE(NativeFiles().Remove(file + ".tmp"));
  dir.Write("victim.txt", "not to be written");
  ASSERT_EQ(::symlink(dir.At("victim.txt").c_str(), (file + ".tmp").c_str()), 0);
  err.clear();
  EXPECT_EQ(Run({dir.At("tree"), file}), 1);
  EXPECT_EQ(NativeFiles().ReadFile(dir.At("victim.txt")).value_or("gone"), "not to be written");
  EXPECT_TRUE(NativeFiles().Lstat(file + ".tmp").value_or(FileInfo{}).link);
  EXPECT_EQ(NativeFiles().ReadFile(file).value_or("unreadable"), "an older export");
#endif
}

}  // namespace
}  // namespace vk::program
