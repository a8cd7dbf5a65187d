// Every operation, called through the table with generated arguments: wrong
// counts and types, huge and deep values, NUL, names that are not UTF-8 in a
// prepared folder. Each call must answer (a result or an error), the answer
// must go out as JSON and a result must be what the operation's schema says;
// nothing may crash, throw or hang. The system is reached
// only through fakes, except files, which live in a temporary folder that the
// environment names as home, temp and settings.
//
// VESKARI_FUZZ_ROUNDS and VESKARI_FUZZ_SECONDS set the calls per operation (fuzz/budget.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/json_text.h"
#include "fakes/fake_automation.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_commands.h"
#include "fakes/fake_crypto.h"
#include "fakes/fake_env.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_shell.h"
#include "fakes/fake_sysinfo.h"
#include "fuzz/budget.h"
#include "platform/native.h"
#include "support/schema.h"
#include "support/tempdir.h"

namespace vk {
namespace {

// Would wait for a person (a browser sign-in) rather than answer.
bool WaitsForAPerson(std::string_view op) { return op == "Login"; }

class Generator {
 public:
  Generator(std::uint32_t seed, std::vector<std::string> paths) : rng_(seed), paths_(std::move(paths)) {}

  Json Args(const Operation& op) {
    Json args = Json::array();
    if (Chance(2)) {  // the right shape, with hostile contents
      for (const auto& p : op.params) args.push_back(Of(p.type));
    } else {
      int n = Pick(5);
      for (int i = 0; i < n; ++i) args.push_back(Any(3));
    }
    if (Chance(20)) return Any(3);  // not even a list
    return args;
  }

 private:
  bool Chance(int one_in) { return Pick(one_in) == 0; }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Json Of(Arg a) {
    switch (a) {
      case Arg::String:
        return String();
      case Arg::Bool:
        return Chance(2);
      case Arg::Int32:
      case Arg::Int:
        return Number();
      case Arg::StringList: {
        Json list = Json::array();
        int n = Chance(10) ? 3000 : Pick(4);
        for (int i = 0; i < n; ++i) list.push_back(String());
        return list;
      }
      case Arg::Object: {
        static const char* const kKeys[] = {"offset", "limit", "filter", "x"};
        Json object = Json::object();
        for (int i = Pick(4); i > 0; --i) {
          const char* key = kKeys[Pick(4)];
          object[key] = Chance(2) ? Json(Number()) : Json(String());
        }
        return object;
      }
    }
    return nullptr;
  }

  Json Number() {
    static const std::int64_t kEdges[] = {0,
                                          1,
                                          -1,
                                          7,
                                          14,
                                          365,
                                          366,
                                          2147483647,
                                          -2147483648LL,
                                          2147483648LL,
                                          std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max()};
    if (Chance(8)) return std::numeric_limits<std::uint64_t>::max();
    return kEdges[Pick(std::size(kEdges))];
  }

  std::string String() {
    switch (Pick(10)) {
      case 0:
        return "";
      case 1:
        return std::string(Chance(2) ? 70000 : 300, 'a' + Pick(26));
      case 2:
        return std::string("a\0b/c", 5) + std::string(1, '\0');
      case 3:
        return std::string("x\xff\xfe\xc3(\xed\xa0\x80");
      case 4:
        return Chance(2) ? "." : "../../..";
      case 5:
        return "hkcu-run|" + std::string(Chance(2) ? "x" : "\\..\\..\\y");
      case 6:
        return Chance(2) ? "user-temp" : "recycle-bin";
      default:
        return paths_[Pick(static_cast<int>(paths_.size()))];
    }
  }

  Json Any(int depth) {
    switch (Pick(depth > 0 ? 8 : 5)) {
      case 0:
        return nullptr;
      case 1:
        return Chance(2);
      case 2:
        return Number();
      case 3:
        return 2.5e300;
      case 4:
        return String();
      case 5: {
        Json deep = Json::array();
        // Deep enough to be hostile; a copy of it recurses, and a Windows
        // thread's stack is 1 MiB.
        for (int i = 0; i < 500; ++i) deep = Json::array({std::move(deep)});
        return deep;
      }
      case 6: {
        Json list = Json::array();
        for (int i = 0, n = Pick(4); i < n; ++i) list.push_back(Any(depth - 1));
        return list;
      }
      default:
        return Json{{"path", String()}, {"x", Any(depth - 1)}};
    }
  }

  std::mt19937 rng_;
  std::vector<std::string> paths_;
};

TEST(DispatchFuzz, EveryOperationAnswersEveryArgumentAndTheAnswerIsJson) {
  test::TempDir dir;
  for (const char* f : {"home/Downloads/a.bin", "home/Downloads/caf\xe9.txt", "home/odd\xff/inner.bin", "tmp/old.log",
                        "tmp/sub\xfe/x.tmp", "Moved Programs/App/app.exe"})
    dir.Write(f, "data");

  fakes::FakeEnv env;
  env.SetConfigBase(dir.At("config"));
  for (const char* v : {"HOME", "USERPROFILE"}) env.vars[v] = dir.At("home");
  for (const char* v : {"TMPDIR", "TEMP", "TMP"}) env.vars[v] = dir.At("tmp");
  for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "LOCALAPPDATA"}) env.vars[v] = dir.At("home/local");
  fakes::FakeClock clock;
  fakes::FakeSystemInfo info;
  fakes::FakeProcesses processes;
  fakes::FakeRegistry registry;
  fakes::FakeCommands commands;
  fakes::FakeAutomation automation;
  fakes::FakeShell shell;
  fakes::FakeCrypto crypto;
  Sys sys;
  sys.env = &env;
  sys.clock = &clock;
  sys.files = &NativeFiles();
  sys.sysinfo = &info;
  sys.processes = &processes;
  sys.registry = &registry;
  sys.commands = &commands;
  sys.automation = &automation;
  sys.shell = &shell;
  sys.crypto = &crypto;
  sys.volumes = &NativeVolumes();  // on Linux: no drive letters, nothing to move to
  auto app = NewApp(sys);
  app->Startup({[](const std::string&) {}, [](const std::string&, const Json&) {}, [] {}});

  std::vector<std::string> paths = {dir.Path(),
                                    dir.At("home"),
                                    dir.At("home/odd\xff"),
                                    dir.At("home/odd\xff/inner.bin"),
                                    dir.At("tmp/sub\xfe"),
                                    dir.At("Moved Programs/App"),
                                    dir.At("no such folder"),
                                    dir.Path() + "/../" + "tmp",
                                    "C:\\Program Files\\App",
                                    "D:"};
  auto schemas = test::Schemas::Load();
  ASSERT_TRUE(schemas) << schemas.error().message;
  Generator gen(20261215, paths);
  const test::FuzzBudget budget;
  int answered = 0;
  for (const auto& op : Operations()) {
    if (WaitsForAPerson(op.name)) continue;
    // Every operation gets a round, however the time went.
    for (int i = 0; i < budget.Rounds() && (i == 0 || !budget.Spent()); ++i) {
      Json args = gen.Args(op);
      // Through the same text the page's requests come as.
      auto parsed = ParseJson(DumpJson(args));
      ASSERT_TRUE(parsed) << op.name;
      auto pending = std::async(std::launch::async, [&] { return Call(*app, op.name, *parsed); });
      ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready)
          << op.name << " did not answer " << DumpJson(args).substr(0, 300);
      Result<Json> r = pending.get();
      std::string text = r ? DumpJson(*r) : DumpJson(Json{{"error", r.error().message}});
      EXPECT_TRUE(ParseJson(text)) << op.name << ": " << text.substr(0, 300);
      if (r) {
        auto wrong = schemas->Validate(*r, schemas->AnswerRef(op.name));
        EXPECT_TRUE(wrong.empty()) << op.name << " answered " << text.substr(0, 300) << ": " << wrong[0];
      }
      ++answered;
    }
  }
  EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace vk
