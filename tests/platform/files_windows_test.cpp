// The files adapter on Wine's or Windows' own file system: what a folder's
// listing tells of each entry, and names only NTFS allows. Wine makes neither
// links nor placeholders, so their rule is also checked on the listing's
// records themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/volumes.h"
#include "platform/windows/files_internal.h"
#include "platform/windows/win.h"
#include "support/tempdir.h"

#include <winioctl.h>

namespace vk {
namespace {

Files& Fs() { return NativeFiles(); }

// Every entry a walk meets, by its slash-separated path below the root;
// errors by the same path.
struct Walked {
  std::map<std::string, FileInfo> entries;
  std::map<std::string, Error> errors;
  Status status;
};

Walked Walk(const std::string& root) {
  Walked w;
  w.status = Fs().Walk(root, WalkOrder::Any, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    std::string full = dir;
    JoinName(full, e.name);
    std::string rel = full.substr(root.size() + 1);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (err)
      w.errors[rel] = *err;
    else
      w.entries[rel] = e;
    return WalkStep::Continue;
  });
  return w;
}

std::map<std::string, FileInfo> Listed(const std::string& dir) {
  std::map<std::string, FileInfo> out;
  auto entries = Fs().List(dir);
  EXPECT_TRUE(entries) << entries.error().message;
  if (entries)
    for (const auto& e : *entries) out[e.name] = e;
  return out;
}

// A reader that holds the file open for a moment, as this program's own
// reads of a record do, does not make saving it fail.
TEST(WinFiles, SavingReplacesAFileAReaderHoldsForAMoment) {
  test::TempDir d;
  const std::string p = d.At("record.json");
  ASSERT_TRUE(NativeFiles().SaveFile(p, "old"));
  Handle reader(CreateFileW(Widen(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reader.Reset();
  });
  auto saved = NativeFiles().SaveFile(p, "new");
  release.join();
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(NativeFiles().ReadFile(p).value_or(""), "new");
}

TEST(WinFiles, ASparseFileTakesLessRoomThanItsSize) {
  test::TempDir d;
  d.Write("plain.bin", std::string(100000, 'p'));
  const std::string sparse = d.At("sparse.bin");
  constexpr std::uint64_t kSize = (64ull << 20) + 1;
  {
    Handle f(CreateFileW(Widen(sparse).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(f) << GetLastError();
    DWORD out = 0;
    if (!DeviceIoControl(f.h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &out, nullptr))
      GTEST_SKIP() << "no sparse files here: error " << GetLastError();
    LARGE_INTEGER at{};
    at.QuadPart = kSize - 1;
    DWORD n = 0;
    ASSERT_TRUE(SetFilePointerEx(f.h, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(WriteFile(f.h, "x", 1, &n, nullptr));
  }
  {
    // What the system itself says of the room it takes.
    Handle f(
        CreateFileW(Widen(sparse).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILE_STANDARD_INFO si{};
    ASSERT_TRUE(f && GetFileInformationByHandleEx(f.h, FileStandardInfo, &si, sizeof si)) << GetLastError();
    if (static_cast<std::uint64_t>(si.AllocationSize.QuadPart) >= kSize)
      GTEST_SKIP() << "this file system gives a sparse file all its room";
  }

  auto walked = Walk(d.Path());
  auto listed = Listed(d.Path());
  auto figures = Fs().Figures(sparse);
  auto plain = Fs().Figures(d.At("plain.bin"));
  ASSERT_TRUE(figures && plain);
  const std::pair<const char*, FileInfo> sparse_seen[] = {
      {"walk", walked.entries["sparse.bin"]}, {"list", listed["sparse.bin"]}, {"figures", *figures}};
  for (const auto& [how, e] : sparse_seen) {
    SCOPED_TRACE(how);
    EXPECT_EQ(e.size, kSize);
    EXPECT_GT(e.allocated, 0u);
    EXPECT_LT(e.allocated, e.size);
    EXPECT_FALSE(e.cloud);
  }
  for (const auto& e : {walked.entries["plain.bin"], listed["plain.bin"], *plain}) {
    EXPECT_EQ(e.size, 100000u);
    EXPECT_GE(e.allocated, e.size);
  }
}

// The link's own figures: what it leads to is never entered nor counted.
TEST(WinFiles, JunctionsAndSymbolicLinksAreLinksNeverEntered) {
  test::TempDir d;
  d.Write("target/inside.txt", "inside");
  d.Write("target.txt", "target");
  d.Write("tree/file.txt", "file");
  std::vector<std::string> made;
  std::string refused;
  if (auto j = NativeVolumes().MakeLink(d.At("tree/junction"), d.At("target")); j)
    made.push_back("junction");
  else
    refused += "junction: " + j.error().message + "; ";
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const std::pair<const char*, const char*> symlinks[] = {{"dirlink", "target"}, {"filelink", "target.txt"}};
  for (const auto& [name, target] : symlinks) {
    DWORD flags = kUnprivileged | (std::string_view(name) == "dirlink" ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Wine answers success and makes nothing.
    const std::wstring link = Widen(d.At(std::string("tree/") + name));
    if (!CreateSymbolicLinkW(link.c_str(), Widen(d.At(target)).c_str(), flags))
      refused += Strf("%s: error %lu; ", name, GetLastError());
    else if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
      refused += Strf("%s: not made; ", name);
    else
      made.push_back(name);
  }
  if (made.empty()) GTEST_SKIP() << "no junctions or symbolic links here (" << refused << ")";

  auto walked = Walk(d.At("tree"));
  ASSERT_TRUE(walked.status) << walked.status.error().message;
  EXPECT_TRUE(walked.errors.empty());
  std::vector<std::string> seen;
  for (const auto& [rel, e] : walked.entries) seen.push_back(rel);
  std::vector<std::string> want = made;
  want.push_back("file.txt");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);  // nothing below a link
  auto listed = Listed(d.At("tree"));
  for (const auto& name : made) {
    SCOPED_TRACE(name);
    auto lstat = Fs().Lstat(d.At("tree/" + name));
    auto figures = Fs().Figures(d.At("tree/" + name));
    ASSERT_TRUE(lstat && figures);
    for (const FileInfo& e : {walked.entries[name], listed[name], *lstat, *figures}) {
      EXPECT_TRUE(e.link);
      EXPECT_FALSE(e.dir);
      EXPECT_FALSE(e.regular);
      EXPECT_EQ(e.size, 0u);
      EXPECT_EQ(e.allocated, 0u);
    }
  }
}

// The listing's attributes and reparse tag decide what an entry is and the
// room it takes, as the walk reads them into one reused entry.
TEST(WinFiles, TheListingsAttributesDecideKindAndRoom) {
  constexpr DWORD kRecallOnDataAccess = 0x00400000;
  constexpr DWORD kRecallOnOpen = 0x00040000;
  constexpr DWORD kCloudTag = 0x9000601A;       // a sync client's placeholder
  constexpr DWORD kWslSymlinkTag = 0xA000001D;  // a name surrogate
  constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
  constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  struct Case {
    const char* what;
    DWORD attrs;
    DWORD tag;
    char kind;  // 'f' file, 'd' folder, 'l' link, 'o' other
    bool cloud;
    std::uint64_t allocated;
  };
  const Case cases[] = {
      {"a plain file", kFile, 0, 'f', false, 4096},
      {"an online-only placeholder", kFile | kReparse | kRecallOnDataAccess | FILE_ATTRIBUTE_SPARSE_FILE, kCloudTag,
       'f', true, 0},
      {"a folder", kDir, 0, 'd', false, 0},
      {"a file recalled when opened", kFile | kRecallOnOpen, 0, 'f', true, 0},
      {"a junction", kDir | kReparse, IO_REPARSE_TAG_MOUNT_POINT, 'l', false, 0},
      {"an offline file", kFile | FILE_ATTRIBUTE_OFFLINE, 0, 'f', true, 0},
      {"a folder's symbolic link", kDir | kReparse, IO_REPARSE_TAG_SYMLINK, 'l', false, 0},
      {"a read-only file", kFile | FILE_ATTRIBUTE_READONLY, 0, 'f', false, 4096},
      {"a file's symbolic link", kReparse, IO_REPARSE_TAG_SYMLINK, 'l', false, 0},
      {"a placeholder folder, whose files are its own", kDir | kReparse | kRecallOnOpen, kCloudTag, 'd', true, 0},
      {"another kind of placeholder folder", kDir | kReparse, 0x9000001A, 'd', false, 0},
      {"a folder reparse point of another kind", kDir | kReparse, IO_REPARSE_TAG_DEDUP, 'l', false, 0},
      {"another name surrogate", kFile | kReparse, kWslSymlinkTag, 'l', false, 0},
      {"a deduplicated file", kFile | kReparse, IO_REPARSE_TAG_DEDUP, 'f', false, 4096},
      {"a device", FILE_ATTRIBUTE_DEVICE, 0, 'o', false, 0},
  };
  FileInfo info;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const winfiles::Listed listed{c.attrs, c.tag, 1000, 4096, 77, 133'000'000'000'000'000};
    winfiles::Fill(info, listed, 5);
    EXPECT_EQ(info.link, c.kind == 'l');
    EXPECT_EQ(info.dir, c.kind == 'd');
    EXPECT_EQ(info.regular, c.kind == 'f');
    EXPECT_EQ(winfiles::Enters(listed), c.kind == 'd');
    EXPECT_EQ(info.readonly, (c.attrs & FILE_ATTRIBUTE_READONLY) != 0);
    EXPECT_EQ(info.cloud, c.cloud);
    EXPECT_EQ(info.size, c.kind == 'f' ? 1000u : 0u);
    EXPECT_EQ(info.allocated, c.allocated);
    EXPECT_EQ(info.id, (FileId{5, 77}));
    EXPECT_EQ(info.links, 0u);
    EXPECT_EQ(info.mtime, FromFiletime(133'000'000'000'000'000));
  }
  // A file system without file ids lists 0: no id rather than one shared by every file.
  winfiles::Fill(info, {kFile, 0, 1000, 4096, 0, 0}, 5);
  EXPECT_FALSE(info.id.Known());
}

// Made and removed in the \\?\ form, which reaches past MAX_PATH.
struct LongTree {
  std::vector<std::wstring> dirs;
  std::wstring file;
  LongTree(const std::string& root, const std::vector<std::string>& names) {
    std::wstring w = L"\\\\?\\" + Widen(root);
    for (const auto& n : names) {
      w += L"\\" + Widen(n);
      if (CreateDirectoryW(w.c_str(), nullptr)) dirs.push_back(w);
    }
    file = w + L"\\deep.txt";
    Handle f(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    DWORD n = 0;
    if (f) WriteFile(f.h, "deep", 4, &n, nullptr);
  }
  ~LongTree() {
    DeleteFileW(file.c_str());
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) RemoveDirectoryW(it->c_str());
  }
};

TEST(WinFiles, PathsLongerThanMaxPathAreWalkedListedAndFigured) {
  test::TempDir d;
  std::vector<std::string> names;
  std::string rel;
  for (char c = 'a'; c < 'g'; ++c) {
    names.emplace_back(50, c);
    rel += names.back() + "/";
  }
  LongTree tree(d.Path(), names);
  ASSERT_EQ(tree.dirs.size(), names.size());
  const std::string folder = d.At(rel.substr(0, rel.size() - 1));
  const std::string deep = folder + "\\deep.txt";
  ASSERT_GT(deep.size(), std::size_t{MAX_PATH});

  auto walked = Walk(d.Path());
  ASSERT_TRUE(walked.status) << walked.status.error().message;
  EXPECT_TRUE(walked.errors.empty()) << walked.errors.begin()->second.message;
  const FileInfo& seen = walked.entries[rel + "deep.txt"];
  EXPECT_TRUE(seen.regular);
  EXPECT_EQ(seen.size, 4u);
  auto listed = Listed(folder);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed["deep.txt"].size, 4u);
  auto figures = Fs().Figures(deep);
  ASSERT_TRUE(figures) << figures.error().message;
  EXPECT_EQ(figures->size, 4u);
  EXPECT_EQ(figures->links, 1u);
  EXPECT_TRUE(figures->id.Known());
  EXPECT_EQ(figures->id, seen.id);
  EXPECT_EQ(listed["deep.txt"].id, seen.id);
}

// A folder held open by someone who shares nothing cannot be opened to be listed.
TEST(WinFiles, AFolderThatCannotBeListedComesWithItsError) {
  test::TempDir d;
  d.Write("open/a.txt", "a");
  d.Write("locked/b.txt", "b");
  Handle held(CreateFileW(Widen(d.At("locked")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(held) << GetLastError();

  auto walked = Walk(d.Path());
  ASSERT_TRUE(walked.status) << walked.status.error().message;
  EXPECT_TRUE(walked.entries["locked"].dir);
  EXPECT_TRUE(walked.entries.count("open/a.txt"));
  EXPECT_FALSE(walked.entries.count("locked/b.txt"));
  ASSERT_EQ(walked.errors.size(), 1u);
  const Error& e = walked.errors["locked"];
  EXPECT_EQ(e.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_NE(e.message.find(d.At("locked")), std::string::npos) << e.message;

  auto root = Walk(d.At("locked"));
  ASSERT_FALSE(root.status);
  EXPECT_EQ(root.status.error().code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  auto list = Fs().List(d.At("locked"));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));

  // A file and a missing path are no folders to list.
  auto file = Walk(d.At("open/a.txt"));
  ASSERT_FALSE(file.status);
  EXPECT_EQ(file.status.error().code, static_cast<std::uint32_t>(ERROR_DIRECTORY));
  auto missing = Fs().List(d.At("missing"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(NotFound(missing.error()));
  auto figures = Fs().Figures(d.At("missing"));
  ASSERT_FALSE(figures);
  EXPECT_TRUE(NotFound(figures.error()));
}

// A real file named with a lone surrogate, which NTFS allows: listed, sent
// through the page's JSON and back, and removed by the name that came back.
// The names in a folder exactly as the system keeps them.
std::vector<std::wstring> RawNames(const std::string& dir) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((Widen(dir) + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring n = d.cFileName;
    if (n != L"." && n != L"..") out.push_back(n);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return out;
}

TEST(WinNames, AFileNamedWithALoneSurrogateIsRemovedByTheNameThatCameBack) {
  test::TempDir dir;
  const std::wstring wname = {L'o', L'l', L'd', static_cast<wchar_t>(0xD800), L'.', L't', L'x', L't'};
  const std::wstring wpath = Widen(dir.Path()) + L"\\" + wname;
  Handle f(CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  if (!f) GTEST_SKIP() << "this file system refuses a name with a lone surrogate (error " << GetLastError() << ")";
  f.Reset();
  if (RawNames(dir.Path()) != std::vector<std::wstring>{wname})
    GTEST_SKIP() << "this file system keeps the name in another form than it was given";

  auto listed = NativeFiles().List(dir.Path());
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->size(), 1u);
  const std::string name = (*listed)[0].name;
  EXPECT_EQ(Widen(name), wname);
  auto back = ParseJson(DumpJson(Json{{"path", path::Join({dir.Path(), name})}}));
  ASSERT_TRUE(back);
  auto removed = NativeFiles().Remove((*back)["path"].get<std::string>());
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_TRUE(RawNames(dir.Path()).empty());
}

}  // namespace
}  // namespace vk
