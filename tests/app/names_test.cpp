// A name Windows allows but that is not valid UTF-16 (a lone surrogate, here
// in its WTF-8 bytes) goes to the page and comes back naming the same folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/app_fixture.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "fakes/forwarding_files.h"

namespace vk {
namespace {

// A folder whose listing holds one more folder, named with a lone surrogate;
// the calls that reach that folder are kept.
struct OddlyNamedFolder final : fakes::ForwardingFiles {
  std::string root;
  std::string odd;
  std::mutex mu;
  std::vector<std::string> listed;

  OddlyNamedFolder(Files& real, std::string r, std::string name)
      : ForwardingFiles(real), root(std::move(r)), odd(path::Join({root, name})) {}

  Result<FileInfo> Lstat(const std::string& p) override {
    if (p == odd) return FileInfo{path::Base(odd), true};
    return real.Lstat(p);
  }
  Result<std::vector<FileInfo>> List(const std::string& d) override {
    {
      std::lock_guard lock(mu);
      listed.push_back(d);
    }
    if (d == odd) return std::vector<FileInfo>{};
    auto entries = TRY(real.List(d));
    if (d == root) entries.push_back(FileInfo{path::Base(odd), true});
    return entries;
  }
};

struct OddNames : test::AppFixture {};

TEST_F(OddNames, AFolderNamedWithALoneSurrogateIsReachedAgainFromThePage) {
  const std::u16string wide = {u'o', u'l', u'd', 0xD800, u' ', u'x'};
  const std::string name = Utf16ToWtf8(wide);
  dir.Write("plain.txt", "12345");
  OddlyNamedFolder files(NativeFiles(), dir.Path(), name);
  sys.files = &files;
  Start();

  // As the bridge answers the page, and as the page's next call arrives.
  auto first = Call(*app, "AnalyzeFolder", Json::array({dir.Path()}));
  ASSERT_TRUE(first) << first.error().message;
  auto shown = ParseJson(DumpJson(*first));
  ASSERT_TRUE(shown);
  std::string sent_back;
  for (const auto& e : (*shown)["entries"])
    if (e["isDir"] == true) sent_back = e["path"].get<std::string>();
  ASSERT_EQ(sent_back, files.odd);
  EXPECT_EQ(Wtf8ToUtf16(path::Base(sent_back)), wide);

  auto again = Call(*app, "AnalyzeFolder", ParseJson(DumpJson(Json::array({sent_back}))).value());
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ((*again)["path"], files.odd);
  std::lock_guard lock(files.mu);
  EXPECT_NE(std::find(files.listed.begin(), files.listed.end(), files.odd), files.listed.end());
}

}  // namespace
}  // namespace vk
