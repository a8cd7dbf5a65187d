// The app window: the browser's command line and the browser actually started.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/text.h"
#include "bridge/window.h"
#include "platform/cmdline.h"
#include "platform/sys.h"
#include "platform/windows/win.h"

#include <shellapi.h>
#include <shlobj.h>

#include "support/tempdir.h"
#include "support/windows/test_tool.h"

namespace vk {
namespace {

std::vector<std::string> Split(const std::string& line) {
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(Widen(line).c_str(), &n);
  std::vector<std::string> out;
  if (!argv) return out;
  for (int i = 0; i < n; ++i) out.push_back(Narrow(argv[i]));
  LocalFree(static_cast<void*>(argv));
  return out;
}

TEST(WinWindow, BrowserCommandLineSplitsBackToTheAppModeArguments) {
  const std::string exe = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  const std::string url = "http://127.0.0.1:49731/?t=Zq-9_x&v=1#/home";
  struct Case {
    const char* what;
    std::string profile;
  };
  const Case cases[] = {
      {"plain", "C:\\Users\\ann\\AppData\\Local\\veskari\\window"},
      {"spaces and non-ASCII", "C:\\Users\\Jörg Müller\\AppData\\Local\\veskari\\window"},
      {"quote-like backslashes", "\\\\server\\home dir\\x\\\\"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got = Split(WindowsCommandLine(exe, bridge::AppWindowArgs(url, c.profile)));
    const std::vector<std::string> want = {exe,
                                           "--app=" + url,
                                           "--user-data-dir=" + c.profile,
                                           "--window-size=1100,720",
                                           "--no-first-run",
                                           "--no-default-browser-check"};
    EXPECT_EQ(got, want) << c.what;
  }
}

// A browser registered the way its installer does; removed after the test.
class RegisteredBrowser {
 public:
  explicit RegisteredBrowser(const std::string& exe) {
    HKEY key = nullptr;
    ok_ =
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    std::wstring value = Widen(exe);
    ok_ = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~RegisteredBrowser() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  bool Ok() const { return ok_; }

 private:
  static constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  bool ok_ = false;
};

TEST(WinWindow, OpensTheRegisteredBrowserWithItsOwnProfile) {
  // The stand-in browser writes what it received and ends at once.
  test::TempDir dir;
  std::string out = dir.At("out.txt");
  test::ScopedEnvVar out_var(L"VESKARI_CHILD_OUT", out);
  test::ScopedEnvVar wait_var(L"VESKARI_CHILD_WAIT", "");
  RegisteredBrowser browser(test::TestChildPath());
  ASSERT_TRUE(browser.Ok());

  const std::string url = "http://127.0.0.1:49731/?t=abc";
  auto window = bridge::OpenWindow(NativeSys(), url);
  ASSERT_TRUE(window) << window.error().message;
  ASSERT_NE(*window, nullptr) << "fell back to the default browser";
  (*window)->Wait();  // returns once the stand-in has ended

  wchar_t* local = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
  std::string profile = winpath::Join({Narrow(local), "veskari", "window"});
  CoTaskMemFree(local);
  DWORD attrs = GetFileAttributesW(Widen(profile).c_str());
  EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) << profile;
  EXPECT_EQ(test::ChildReport(out).value_or(""),
            "no wait\n--app=" + url + "\n--user-data-dir=" + profile +
                "\n--window-size=1100,720\n--no-first-run\n--no-default-browser-check\n");
}

}  // namespace
}  // namespace vk
