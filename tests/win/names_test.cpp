// A real file named with a lone surrogate, which NTFS allows: listed, sent
// through the page's JSON and back, and removed by the name that came back.
#include <gtest/gtest.h>

#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/windows/win.h"
#include "support/tempdir.h"

namespace vk {
namespace {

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
