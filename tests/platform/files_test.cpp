#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#ifdef _WIN32
#include "platform/windows/win.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/native.h"
#include "support/tempdir.h"

namespace vk {
namespace {

Files& Fs() { return NativeFiles(); }

// Symbolic links stand in for junctions; where the system refuses to make one
// the link cases are skipped.
bool MakeDirLink(const std::string& target, const std::string& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}

TEST(Files, ListsInNameOrderWithKindsAndSizes) {
  test::TempDir d;
  d.Write("b.txt", "12345");
  d.Write("A.txt", "1");
  d.Write("sub/x", "");
  auto entries = Fs().List(d.Path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "A.txt");
  EXPECT_EQ((*entries)[1].name, "b.txt");
  EXPECT_EQ((*entries)[1].size, 5u);
  EXPECT_TRUE((*entries)[1].regular);
  EXPECT_EQ((*entries)[2].name, "sub");
  EXPECT_TRUE((*entries)[2].dir);
  EXPECT_EQ((*entries)[2].size, 0u);

  auto missing = Fs().List(d.At("nope"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(NotFound(missing.error()));
  EXPECT_NE(missing.error().message.find("nope"), std::string::npos);
}

TEST(Files, LinksAreLinksNeverFolders) {
  test::TempDir d;
  d.Write("precious/keep.txt", "keep");
  if (!MakeDirLink(d.At("precious"), d.At("link"))) GTEST_SKIP() << "no symbolic links here";
  auto info = Fs().Lstat(d.At("link"));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->link);
  EXPECT_FALSE(info->dir);
  auto entries = Fs().List(d.Path());
  ASSERT_TRUE(entries);
  EXPECT_TRUE((*entries)[0].link);

  // Removing a tree that holds a link removes the link, not what it points to.
  ASSERT_TRUE(Fs().MakeDirs(d.At("tree")));
  ASSERT_TRUE(MakeDirLink(d.At("precious"), d.At("tree/inner")));
  ASSERT_TRUE(Fs().RemoveAll(d.At("tree")));
  EXPECT_FALSE(Exists(Fs(), d.At("tree")));
  EXPECT_EQ(*Fs().ReadFile(d.At("precious/keep.txt")), "keep");
}

// Three names of one file, in three folders, are one file to the listing,
// the walk and the file itself; another file is another.
TEST(Files, EveryNameOfAFileIsOneFile) {
  test::TempDir d;
  d.Write("a/one.txt", "hello");
  d.Write("a/other.txt", "hello");
  ASSERT_TRUE(Fs().MakeDirs(d.At("b")));
  ASSERT_TRUE(Fs().MakeDirs(d.At("c")));
  std::error_code ec;
  std::filesystem::create_hard_link(d.At("a/one.txt"), d.At("b/two.txt"), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  std::filesystem::create_hard_link(d.At("a/one.txt"), d.At("c/three.txt"), ec);
  ASSERT_FALSE(ec) << ec.message();
  // Written through one name after the others were made, as a listing on NTFS may not show.
  ASSERT_TRUE(Fs().WriteFile(d.At("a/one.txt"), "hello again"));

  auto id = Fs().Identity(d.At("a/one.txt"));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_TRUE(id->Known());
  for (const char* rel : {"a/one.txt", "b/two.txt", "c/three.txt"}) {
    SCOPED_TRACE(rel);
    auto listed = Fs().List(path::Dir(d.At(rel)));
    ASSERT_TRUE(listed) << listed.error().message;
    auto it = std::find_if(listed->begin(), listed->end(),
                           [&](const FileInfo& e) { return e.name == path::Base(d.At(rel)); });
    ASSERT_NE(it, listed->end());
    EXPECT_EQ(it->id, *id);
    auto figures = Fs().Figures(d.At(rel));
    ASSERT_TRUE(figures) << figures.error().message;
    EXPECT_EQ(figures->id, *id);
    EXPECT_EQ(figures->links, 3u);
    EXPECT_EQ(figures->size, 11u);
    EXPECT_TRUE(figures->regular);
  }

  std::map<std::string, FileId> walked;
  ASSERT_TRUE(Fs().Walk(d.Path(), WalkOrder::Any, [&](const std::string&, const FileInfo& e, const Error* err) {
    EXPECT_EQ(err, nullptr);
    if (e.regular) walked[e.name] = e.id;
    return WalkStep::Continue;
  }));
  auto other = Fs().Identity(d.At("a/other.txt"));
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *id);
  EXPECT_EQ(walked, (std::map<std::string, FileId>{
                        {"one.txt", *id}, {"other.txt", *other}, {"three.txt", *id}, {"two.txt", *id}}));
}

#ifndef _WIN32
std::ostream& operator<<(std::ostream& o, const FileId& id) { return o << id.volume << ":" << id.file; }

// What an entry says of its space and identity.
struct Figured {
  bool dir, regular;
  std::uint64_t size, allocated;
  FileId id;
  std::uint32_t links;
  bool operator==(const Figured&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Figured& f) {
  return o << (f.dir       ? "dir"
               : f.regular ? "file"
                           : "other")
           << " size " << f.size << " allocated " << f.allocated << " id " << f.id << " links " << f.links;
}

Figured Of(const FileInfo& e) { return {e.dir, e.regular, e.size, e.allocated, e.id, e.links}; }

// Linux lists exactly what lstat says, so every way of reading an entry
// gives the same figures: Lstat, Figures, the listing and the walk.
TEST(Files, LinuxFiguresAreTheEntrysStatEverywhere) {
  test::TempDir d;
  d.Write("hello.txt", "hello");
  d.Write("sub/x", "");
  {
    int fd = ::open(d.At("sparse.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
    ASSERT_EQ(::pwrite(fd, "x", 1, 32 << 20), 1);
    ::close(fd);
  }
  ASSERT_EQ(::link(d.At("hello.txt").c_str(), d.At("again.txt").c_str()), 0);

  std::map<std::string, FileInfo> listed, walked;
  auto entries = Fs().List(d.Path());
  ASSERT_TRUE(entries);
  for (const auto& e : *entries) listed[e.name] = e;
  ASSERT_TRUE(Fs().Walk(d.Path(), WalkOrder::Names, [&](const std::string& dir, const FileInfo& e, const Error*) {
    if (dir == d.Path()) walked[e.name] = e;
    return WalkStep::Continue;
  }));
  ASSERT_EQ(listed.size(), 4u);
  ASSERT_EQ(walked.size(), 4u);
  for (const auto& [name, e] : listed) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::lstat(d.At(name).c_str(), &st), 0);
    auto lstat = Fs().Lstat(d.At(name));
    auto figures = Fs().Figures(d.At(name));
    ASSERT_TRUE(lstat && figures);
    EXPECT_EQ(lstat->id, (FileId{st.st_dev, st.st_ino}));
    EXPECT_EQ(lstat->links, st.st_nlink);
    EXPECT_EQ(lstat->allocated, lstat->regular ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0);
    EXPECT_FALSE(lstat->cloud);
    EXPECT_EQ(Of(*figures), Of(*lstat));
    EXPECT_EQ(Of(e), Of(*lstat));
    EXPECT_EQ(Of(walked[name]), Of(*lstat));
  }
  EXPECT_EQ(listed["again.txt"].id, listed["hello.txt"].id);
  EXPECT_EQ(listed["hello.txt"].links, 2u);
  EXPECT_EQ(listed["sub"].allocated, 0u);  // a folder's own blocks are no file's
  const FileInfo& sparse = listed["sparse.bin"];
  EXPECT_EQ(sparse.size, 64u << 20);
  struct stat st {};
  ASSERT_EQ(::lstat(d.At("sparse.bin").c_str(), &st), 0);
  if (st.st_blocks * 512 >= st.st_size) GTEST_SKIP() << "this file system keeps no holes";
  EXPECT_GT(sparse.allocated, 0u);
  EXPECT_LT(sparse.allocated, sparse.size);
}
#endif

TEST(Files, RemoveTakesFilesEmptyFoldersAndReadOnlyFiles) {
  test::TempDir d;
  d.Write("ro.txt", "x");
  std::filesystem::permissions(d.At("ro.txt"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  EXPECT_TRUE(Fs().Lstat(d.At("ro.txt"))->readonly);
  ASSERT_TRUE(Fs().Remove(d.At("ro.txt")));
  EXPECT_FALSE(Exists(Fs(), d.At("ro.txt")));

  d.Write("full/f", "x");
  EXPECT_FALSE(Fs().Remove(d.At("full")));  // not empty
  ASSERT_TRUE(Fs().Remove(d.At("full/f")));
  ASSERT_TRUE(Fs().Remove(d.At("full")));
  auto gone = Fs().Remove(d.At("full"));
  ASSERT_FALSE(gone);
  EXPECT_TRUE(NotFound(gone.error()));
}

TEST(Files, HoldTakesRealFoldersOnly) {
  test::TempDir d;
  d.Write("sub/f.txt", "x");
  auto held = Fs().Hold(d.At("sub"));
  ASSERT_TRUE(held) << held.error().message;
  // Work inside a held folder goes on as usual.
  ASSERT_TRUE(Fs().Remove(d.At("sub/f.txt")));
  EXPECT_FALSE(Fs().Hold(d.At("sub/f.txt")));
  d.Write("sub/g.txt", "x");
  EXPECT_FALSE(Fs().Hold(d.At("sub/g.txt")));
  EXPECT_FALSE(Fs().Hold(d.At("missing")));
  held->reset();
  if (!MakeDirLink(d.At("sub"), d.At("link"))) GTEST_SKIP() << "no symbolic links here";
  EXPECT_FALSE(Fs().Hold(d.At("link")));
}

TEST(Files, WriteRenameReplacesWhole) {
  test::TempDir d;
  ASSERT_TRUE(Fs().MakeDirs(d.At("a/b/c")));
  ASSERT_TRUE(Fs().MakeDirs(d.At("a/b/c")));  // already there
  ASSERT_TRUE(Fs().WriteFile(d.At("a/f"), "old content"));
  ASSERT_TRUE(Fs().WriteFile(d.At("a/f.tmp"), "new"));
  ASSERT_TRUE(Fs().Rename(d.At("a/f.tmp"), d.At("a/f")));
  EXPECT_EQ(*Fs().ReadFile(d.At("a/f")), "new");
  EXPECT_FALSE(Exists(Fs(), d.At("a/f.tmp")));
  ASSERT_TRUE(Fs().WriteFile(d.At("a/f"), ""));
  EXPECT_EQ(*Fs().ReadFile(d.At("a/f")), "");
  EXPECT_FALSE(Fs().MakeDirs(d.At("a/f/x")));  // a file in the way
}

TEST(Files, ReadFileUpToReadsNoFurther) {
  test::TempDir d;
  std::string data(200'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  d.Write("f.bin", data);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65'536}, std::size_t{150'001}, data.size(),
                        data.size() + 1, SIZE_MAX}) {
    auto got = Fs().ReadFileUpTo(d.At("f.bin"), n);
    ASSERT_TRUE(got) << n;
    EXPECT_EQ(*got, data.substr(0, n)) << n;
  }
  EXPECT_FALSE(Fs().ReadFileUpTo(d.At("missing"), 10));
}

// A reader reads at any offset, fewer bytes only at the end; the doubles'
// reader, built on ReadFile, answers the same.
TEST(Files, OpenReadReadsAtAnyOffset) {
  test::TempDir d;
  std::string data(3'000'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 % 251);
  d.Write("f.bin", data);
  struct OnlyReadFile final : Files {
    Result<FileInfo> Lstat(const std::string& p) override { return Fs().Lstat(p); }
    Result<std::vector<FileInfo>> List(const std::string& p) override { return Fs().List(p); }
    Status Scan(const std::string& p, const std::function<void(const FileInfo&)>& fn) override {
      return Fs().Scan(p, fn);
    }
    Status MakeDirs(const std::string&) override { return Fail("no"); }
    Result<std::string> ReadFile(const std::string& p) override { return Fs().ReadFile(p); }
    Status WriteFile(const std::string&, std::string_view) override { return Fail("no"); }
    Status Rename(const std::string&, const std::string&) override { return Fail("no"); }
    Status Remove(const std::string&) override { return Fail("no"); }
    Result<std::unique_ptr<FolderHold>> Hold(const std::string&) override { return Fail("no"); }
    Result<std::unique_ptr<FileLock>> TryLock(const std::string&) override { return Fail("no"); }
  } doubled;
  for (Files* files : {&Fs(), static_cast<Files*>(&doubled)}) {
    auto r = files->OpenRead(d.At("f.bin"));
    ASSERT_TRUE(r) << r.error().message;
    std::vector<char> buf(1 << 20);
    for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{4095}, std::uint64_t{2'500'000}, std::uint64_t{2'999'999},
                             std::uint64_t{3'000'000}, std::uint64_t{1} << 40}) {
      auto n = (*r)->ReadAt(at, buf);
      ASSERT_TRUE(n) << at;
      const std::size_t want = at >= data.size() ? 0 : std::min<std::size_t>(buf.size(), data.size() - at);
      ASSERT_EQ(*n, want) << at;
      EXPECT_EQ(std::string(buf.data(), *n), data.substr(std::min<std::size_t>(at, data.size()), want)) << at;
    }
    EXPECT_FALSE(files->OpenRead(d.At("missing")));
  }
}

// Hidden as the system shows it: a name that starts with "." on Linux, the
// attribute on Windows; in a listing, a walk and a lookup alike.
TEST(Files, AHiddenEntryIsMarked) {
  test::TempDir d;
  d.Write(".dot/inner.txt", "x");
  d.Write("plain.txt", "x");
  d.Write("marked.txt", "x");
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(Widen(d.At("marked.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  const std::map<std::string, bool> want = {
      {".dot", false}, {"inner.txt", false}, {"plain.txt", false}, {"marked.txt", true}};
#else
  const std::map<std::string, bool> want = {
      {".dot", true}, {"inner.txt", false}, {"plain.txt", false}, {"marked.txt", false}};
#endif
  std::map<std::string, bool> walked;
  ASSERT_TRUE(Fs().Walk(d.Path(), WalkOrder::Names, [&](const std::string&, const FileInfo& e, const Error*) {
    walked[e.name] = e.hidden;
    return WalkStep::Continue;
  }));
  EXPECT_EQ(walked, want);
  for (const auto& [name, hidden] : want) {
    if (name == "inner.txt") continue;
    EXPECT_EQ(Fs().Lstat(d.At(name)).value_or(FileInfo{}).hidden, hidden) << name;
  }
  auto listed = Fs().List(d.Path());
  ASSERT_TRUE(listed);
  for (const auto& e : *listed) EXPECT_EQ(e.hidden, want.at(e.name)) << e.name;
}

// One holder of the machine's lock at a time, in this process or another;
// let go from any thread, as recovery's worker does.
TEST(Files, TheMachineLockHasOneHolderAtATime) {
  test::TempDir d;
  const std::string name = "veskari-test-" + path::Base(d.Path());
  auto first = Fs().TryMachineLock(name);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(*first);
  auto second = Fs().TryMachineLock(name);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_FALSE(*second);
  std::thread([&first] { first->reset(); }).join();
  auto third = Fs().TryMachineLock(name);
  ASSERT_TRUE(third) << third.error().message;
  EXPECT_TRUE(*third);
  third->reset();
#ifndef _WIN32
  for (const char* dir : {"/run/lock", "/var/lock", "/tmp"})
    std::filesystem::remove(std::string(dir) + "/" + name + ".lock");
#endif
}

}  // namespace
}  // namespace vk
