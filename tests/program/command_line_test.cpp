// `veskari call`, run as the program runs it, with the system's pieces played by fakes.
#include <gtest/gtest.h>

#include <mutex>

#include "auth/auth.h"
#include "auth/fake_provider.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_env.h"
#include "platform/native.h"
#include "platform/shell.h"
#include "program/command_line.h"
#include "support/tempdir.h"

namespace vk::program {
namespace {

// The desktop's opener, played by the test.
struct StandInShell final : Shell {
  std::function<Status(const std::string& url)> open;
  Status OpenUrl(const std::string& url) override { return open(url); }
  Status Start(const std::string& program, const std::vector<std::string>&) override {
    return Fail("start " + program + ": not in this test");
  }
};

struct CommandLineTest : ::testing::Test {
  test::TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  fakes::FakeCredentials creds;
  test::FakeProvider provider{clock};
  StandInShell shell;
  Sys sys;
  std::mutex mu;
  std::vector<std::string> out, err;

  CommandLineTest() {
    env.SetConfigBase(dir.Path());
    env.vars["VESKARI_OIDC_ISSUER"] = provider.Issuer();
    env.vars["VESKARI_OIDC_CLIENT_ID"] = "veskari-test";
    env.vars["VESKARI_OIDC_CLIENT_SECRET"] = "s3cret";
    env.vars["VESKARI_SITE"] = "https://example.test";
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &NativeFiles();
    sys.http = &NativeHttp();
    sys.crypto = &NativeCrypto();
    sys.credentials = &creds;
    sys.shell = &shell;
  }
  int Run(std::vector<std::string> args, const std::function<void(const std::string&)>& on_err = {},
          bool terminal = false) {
    args.insert(args.begin(), {"veskari", "call"});
    return RunCall(args, sys,
                   CallOutput{[this](const std::string& line) {
                                std::lock_guard lock(mu);
                                out.push_back(line);
                              },
                              [this, &on_err](const std::string& line) {
                                {
                                  std::lock_guard lock(mu);
                                  err.push_back(line);
                                }
                                if (on_err) on_err(line);
                              },
                              terminal});
  }
};

constexpr std::string_view kPrompt = "Open this address to sign in: ";

// Login opens the provider's page with the shell's opener and prints its
// address; where the opener fails, the user opens the printed address.
TEST_F(CommandLineTest, LoginOpensTheBrowserAndPrintsTheAddress) {
  for (bool opener_works : {true, false}) {
    SCOPED_TRACE(opener_works ? "the opener works" : "the opener fails");
    out.clear();
    err.clear();
    creds.entries.clear();
    std::vector<std::string> opened;
    shell.open = [&](const std::string& url) -> Status {
      opened.push_back(url);
      if (!opener_works) return Fail("xdg-open: no desktop", kErrFileNotFound);
      provider.Open(url);
      return {};
    };
    auto by_hand = [&](const std::string& line) {
      if (!opener_works && line.starts_with(kPrompt)) provider.Open(line.substr(kPrompt.size()));
    };
    ASSERT_EQ(Run({"Login"}, by_hand), 0) << testing::PrintToString(err);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find(R"("name":"Ada Lovelace")"), std::string::npos) << out[0];
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(err, std::vector<std::string>{std::string(kPrompt) + opened[0]});
    EXPECT_EQ(provider.Opened().back(), opened[0]);
    EXPECT_TRUE(creds.Get(auth::kTokenService, auth::kTokenAccount));
  }
}

TEST_F(CommandLineTest, OtherAddressesAreOpenedWithoutTheSignInLine) {
  std::vector<std::string> opened;
  shell.open = [&](const std::string& url) -> Status {
    opened.push_back(url);
    return {};
  };
  ASSERT_EQ(Run({"OpenDownloadPage"}), 0);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/#download"});
  EXPECT_EQ(out, std::vector<std::string>{"null"});
  EXPECT_TRUE(err.empty());
}

// A search's frequent progress reaches standard error only where a person reads it.
TEST_F(CommandLineTest, DuplicateProgressGoesOnlyToATerminal) {
  for (const char* name : {"VESKARI_OIDC_ISSUER", "VESKARI_OIDC_CLIENT_ID", "VESKARI_OIDC_CLIENT_SECRET"})
    env.vars.erase(name);  // no sign-in to pass
  dir.Write("tree/a.bin", "same bytes");
  dir.Write("tree/b.bin", "same bytes");
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    out.clear();
    err.clear();
    ASSERT_EQ(Run({"FindDuplicates", Json(dir.At("tree")).dump()}, {}, terminal), 0) << (err.empty() ? "" : err[0]);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find("\"wastedBytes\":10"), std::string::npos) << out[0];
    ASSERT_EQ(err.empty(), !terminal);
    for (const auto& line : err) EXPECT_TRUE(line.starts_with("duplicates:progress {")) << line;
  }
  EXPECT_TRUE(ForTerminalOnly("duplicates:progress"));
  EXPECT_FALSE(ForTerminalOnly("move:progress"));  // as before: always printed
}

}  // namespace
}  // namespace vk::program
