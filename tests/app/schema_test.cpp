// Every operation's answer and arguments, and every event payload, against the
// schemas in schema/, from which the page's records are generated: a field the
// back end adds, drops or retypes without its schema fails here.
#include "support/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "advisor/advisor.h"
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/operations.h"
#include "appinfo/appinfo.h"
#include "auth/auth.h"
#include "drivers/drivers.h"
#include "drivers/scan.h"
#include "drivers/wua.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_sysinfo.h"
#include "fakes/fake_volumes.h"
#include "fakes/fake_wmi.h"
#include "mover/mover.h"
#include "oldver/oldver.h"
#include "platform/native.h"
#include "platform/recyclebin.h"
#include "support/file_times.h"

namespace vk {
namespace {

test::Schemas LoadSchemas() {
  auto s = test::Schemas::Load();
  if (!s) ADD_FAILURE() << s.error().message;
  return s ? std::move(*s) : test::Schemas{};
}

std::string Lines(const std::vector<std::string>& errors) {
  std::string out;
  for (const auto& e : errors) out += "\n  " + e;
  return out;
}

// The operations run on the Linux build, where the cleanup targets and the
// Recycle Bin are folders a test sets up; the records are checked on both.
#ifndef _WIN32
// A machine with something in every list: programs, startup entries,
// installed programs, a driver, a driver update and files on disk.
struct SchemaOps : test::AppFixture {
  fakes::FakeSystemInfo info;
  fakes::FakeProcesses table;
  fakes::FakeRegistry registry;
  fakes::FakeWmi wmi;
  fakes::FakeVolumes volumes;
  test::Wua wua;
  std::unique_ptr<RecycleBin> bin;
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> events;

  SchemaOps() {
    clock.t = test::RealNow();
    env = {{"XDG_CONFIG_HOME", dir.At("config")}, {"XDG_DATA_HOME", dir.At("data")}, {"TMPDIR", dir.At("tmp")}};
    dir.Write("tmp/old.tmp", "12345");
    test::SetAge(dir.At("tmp/old.tmp"), clock.t, 48);
    dir.Write("tmp/mine.keep", "123");  // kept once AddCleanupKeep has run
    test::SetAge(dir.At("tmp/mine.keep"), clock.t, 48);
    dir.Write("data/Trash/files/gone.txt", "gone");
    bin = RecycleBinFor(env, NativeFiles());
    sys.recycle_bin = bin.get();
    table.self_pid = 1000;
    table.Put(1000, {"veskari.exe", "C:\\Veskari\\veskari.exe"});
    table.Put(200, {"worker.exe", "C:\\worker.exe", 5.0, 4096});
    registry.SetText(reg::Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Helper",
                     "C:\\helper.exe");
    for (const auto& src : oldver::kUninstallSources) {
      if (src.prefix != "lm") continue;
      for (const char* version : {"1.0", "2.0"}) {
        std::string key = std::string(src.path) + "\\Foo" + version;
        registry.AddKey(src.root, key);
        registry.SetText(src.root, key, "DisplayName", "Foo");
        registry.SetText(src.root, key, "DisplayVersion", version);
        registry.SetText(src.root, key, "Publisher", "Foo Ltd");
        registry.SetText(src.root, key, "UninstallString", "uninst.exe /S");
        registry.SetDword(src.root, key, "EstimatedSize", 100);
      }
    }
    wmi.answer = std::vector<wmi::Row>{{{"DeviceName", std::string("Wi-Fi")},
                                        {"DeviceClass", std::string("NET")},
                                        {"DriverVersion", std::string("1.2")},
                                        {"DriverProviderName", std::string("Intel")},
                                        {"InfName", std::string("oem1.inf")},
                                        {"DriverDate", std::string("20230615000000.******+000")},
                                        {"IsSigned", true}}};
    dir.Write("Data/big.bin", std::string(4096, 'x'));
    dir.Write("Data/Sub/small.txt", "small");
    dir.Write("Data/Sub/copy.bin", std::string(4096, 'x'));  // a copy of big.bin
    sys.sysinfo = &info;
    sys.processes = &table;
    sys.registry = &registry;
    sys.wmi = &wmi;
    volumes.volumes["C:"] = {dir.At("C")};
    sys.volumes = &volumes;
    wua.Offer({test::Wua::Update({"id-a", "Intel - Display - 31.0"})});
    sys.automation = &wua.automation;
    Start(ShellContext{nullptr,
                       [this](const std::string& name, const Json& payload) {
                         std::lock_guard lock(mu);
                         events.emplace_back(name, payload);
                       },
                       nullptr});
  }
  // A search that has found the update, so the scan state holds it and
  // StartDriverScan answers it without starting another.
  void Searched() {
    ASSERT_TRUE(Call(*app, "StartDriverScan", Json::array({false})));
    while (app->scan->Snapshot().checking) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(app->scan->Snapshot().updates.empty()) << app->scan->Snapshot().error;
  }
};

// Each operation that answers something, with arguments that make it answer.
// What a test machine cannot answer (a sign-in, an update check, a move, a
// driver install) is checked below through its records instead.
TEST_F(SchemaOps, EveryOperationAnswersWhatItsSchemaSays) {
  Searched();
  // So the scan and the preview show kept files.
  ASSERT_TRUE(Call(*app, "AddCleanupKeep", Json::array({"user-temp:*.keep"})));
  auto snapshot = Call(*app, "TakeSnapshot", Json::array({dir.At("Data")}));
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  const test::Schemas schemas = LoadSchemas();
  // Each argument on this machine, by the name the table gives it; one that
  // may be left off is.
  const std::map<std::string, Json> values = {
      {"copies to recycle", Json::array({dir.At("Data/Sub/copy.bin"), dir.At("Data/Sub/small.txt")})},
      {"folder path", dir.At("Data")},
      {"force", false},
      {"kept copy", dir.At("Data/big.bin")},
      {"snapshot id", (*snapshot)["id"]},
      {"target identifier", "user-temp"},
      {"target identifiers", Json::array({"crash-dumps"})},
  };
  const std::set<std::string> by_record = {"CheckUpdate", "GetStorageSuggestions", "InstallDriverUpdates",
                                           "Login",       "MoveInstall",           "MoveInstallBack"};
  const Json nothing = {{"type", "null"}};

  auto named = schemas.Operations();
  std::set<std::string> in_table;
  for (const auto& op : Operations()) {
    const std::string name(op.name);
    in_table.insert(name);
    const std::string ref = schemas.AnswerRef(name);
    ASSERT_FALSE(ref.empty()) << name << " has no answer in schema/";
    const Json* says = schemas.At(ref);
    ASSERT_NE(says, nullptr) << ref;
    // The rest answer nothing, or are checked through their records.
    if (by_record.contains(name) || *says == nothing) continue;
    Json args = Json::array();
    for (const auto& p : op.params) {
      if (p.optional) break;
      auto value = values.find(std::string(p.name));
      ASSERT_NE(value, values.end()) << name << ": no value here for its argument \"" << p.name << "\"";
      args.push_back(value->second);
    }
    EXPECT_EQ(schemas.Validate(args, schemas.ArgumentsRef(name)), std::vector<std::string>{}) << name;
    auto answer = Call(*app, name, args);
    ASSERT_TRUE(answer) << name << ": " << answer.error().message;
    EXPECT_TRUE(!answer->is_null() || name == "ScanInstalls" || name == "ScanLeftovers")
        << name << " answered null, so its records went unchecked";
    auto errors = schemas.Validate(*answer, ref);
    EXPECT_TRUE(errors.empty()) << name << " answered " << answer->dump() << Lines(errors);
  }
  for (const auto& [name, file] : named) EXPECT_TRUE(in_table.contains(name)) << file << " names " << name;
}

// The answers of snapshots that the loop above cannot reach: a comparison
// with changes, a damaged file listed, a drive's root snapshotted by AnalyzeTree.
TEST_F(SchemaOps, SnapshotAnswersAreWhatTheirSchemasSay) {
  const test::Schemas schemas = LoadSchemas();
  dir.Write("C/Users/a.txt", "12345");
  volumes.volumes["C:"] = {dir.At("C")};
  auto tree = Call(*app, "AnalyzeTree", Json::array({dir.At("C"), {{"snapshot", true}}}));
  ASSERT_TRUE(tree) << tree.error().message;
  ASSERT_TRUE((*tree)["snapshot"].is_string()) << tree->dump();
  auto again = Call(*app, "AnalyzeTree", Json::array({dir.At("C"), {{"snapshot", true}}}));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE((*again)["snapshot"].is_null()) << again->dump();
  dir.Write("C/Users/b.txt", "123");
  dir.Write("config/veskari/snapshots/1-00000000.snap", "VKSNAP\x01\nnot a snapshot");
  const std::string id = (*tree)["snapshot"];
  for (const Json* answer : {&*tree, &*again})
    EXPECT_EQ(schemas.Validate(*answer, schemas.AnswerRef("AnalyzeTree")), std::vector<std::string>{});
  for (const auto& [op, args] : std::vector<std::pair<std::string, Json>>{{"CompareSnapshots", Json::array({id})},
                                                                          {"ListSnapshots", Json::array()}}) {
    auto answer = Call(*app, op, args);
    ASSERT_TRUE(answer) << op << ": " << answer.error().message;
    EXPECT_FALSE(answer->is_null()) << op;
    EXPECT_EQ(schemas.Validate(*answer, schemas.AnswerRef(op)), std::vector<std::string>{}) << answer->dump();
  }
}

// An event goes out under a name the schemas know, with the payload they give it.
TEST_F(SchemaOps, EventsAreWhatTheirSchemasSay) {
  const test::Schemas schemas = LoadSchemas();
  // Refused (no program is installed there), after the first progress event.
  EXPECT_FALSE(Call(*app, "MoveInstall", Json::array({dir.At("Data"), "D:"})));
  ASSERT_TRUE(Call(*app, "FindDuplicates", Json::array({dir.At("Data")})));
  std::lock_guard lock(mu);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(
      std::any_of(events.begin(), events.end(), [](const auto& e) { return e.first == "duplicates:progress"; }));
  for (const auto& [name, payload] : events) {
    auto errors = schemas.Validate(payload, schemas.EventRef(name));
    EXPECT_TRUE(errors.empty()) << name << ": " << payload.dump() << Lines(errors);
  }
}
#endif

// The JSON kind a schema of one argument takes: an enumeration takes the
// kind its values share.
std::string KindOf(const Json& s) {
  if (s.contains("enum")) {
    const Json& values = s["enum"];
    bool texts = std::all_of(values.begin(), values.end(), [](const Json& v) { return v.is_string(); });
    return texts ? "string" : "mixed";
  }
  Json type = s.value("type", Json());
  if (type.is_array()) {
    Json other = Json::array();
    for (const auto& t : type)
      if (t != "null") other.push_back(t);
    type = other.size() == 1 ? other[0] : Json();
  }
  if (type == "array") return "list of " + KindOf(s.value("items", Json::object()));
  return type.is_string() ? type.get<std::string>() : "unknown";
}

bool TakesNull(const Json& s) {
  const Json type = s.value("type", Json());
  return type.is_array() && std::find(type.begin(), type.end(), Json("null")) != type.end();
}

// The arguments the schemas give each operation are those its handler takes:
// their number, which may be left off, their kinds and their names.
TEST(Schema, ArgumentsAreThoseTheTableTakes) {
  const test::Schemas schemas = LoadSchemas();
  const std::map<Arg, std::string> kinds = {{Arg::String, "string"},
                                            {Arg::Int32, "integer"},
                                            {Arg::Int, "integer"},
                                            {Arg::Bool, "boolean"},
                                            {Arg::StringList, "list of string"},
                                            {Arg::Object, "object"}};
  for (const auto& op : Operations()) {
    const std::string name(op.name);
    const std::string ref = schemas.ArgumentsRef(name);
    const Json* list = schemas.At(ref);
    ASSERT_NE(list, nullptr) << name << " has no arguments in schema/";
    if (op.params.empty()) {
      EXPECT_EQ(list->value("maxItems", -1), 0) << name;
      continue;
    }
    ASSERT_TRUE(list->contains("items") && (*list)["items"].is_array()) << name;
    EXPECT_EQ((*list)["items"].size(), op.params.size()) << name;
    EXPECT_EQ(list->value("additionalItems", true), false) << name;
    auto required = std::count_if(op.params.begin(), op.params.end(), [](const Param& p) { return !p.optional; });
    EXPECT_EQ(list->value("minItems", -1), required) << name;
    for (std::size_t i = 0; i < op.params.size() && i < (*list)["items"].size(); ++i) {
      const Param& p = op.params[i];
      const std::string item_ref = ref + "/items/" + std::to_string(i);
      const Json& item = (*list)["items"][i];
      const Json* resolved = schemas.At(item_ref);
      ASSERT_NE(resolved, nullptr) << item_ref;
      EXPECT_EQ(item.value("description", ""), p.name) << item_ref;
      EXPECT_EQ(KindOf(*resolved), kinds.at(p.type)) << item_ref;
      EXPECT_EQ(TakesNull(*resolved), p.optional) << item_ref;
    }
  }
}

// The operations of src/app/<module>_ops.cpp are described in schema/<module>.json.
TEST(Schema, EachGroupIsInTheFileOfItsModule) {
  const auto named = LoadSchemas().Operations();
  for (const OperationGroup& group : OperationGroups()) {
    for (const Operation& op : group.rows()) {
      auto file = named.find(std::string(op.name));
      ASSERT_NE(file, named.end()) << op.name << " has no answer in schema/";
      EXPECT_EQ(file->second, std::string(group.module) + ".json") << op.name;
    }
  }
}

// The records of the operations a test machine cannot carry out or finds
// nothing for, and the event payloads, with every field that may be left out
// set.
TEST(Schema, RecordsAndEventsWithEveryField) {
  const test::Schemas schemas = LoadSchemas();
  auth::User user{"1", "Ana", "ana@example.org", ""};
  drivers::InstallResult installed{{"Wi-Fi 1.2"}, {"Audio 3"}, {"Touchpad"}, true, false, "an older one"};
  struct Case {
    std::string ref;
    Json value;
  };
  const Case cases[] = {
      {"auth.json#/properties/Login", auth::ToJson(user)},
      {"auth.json#/properties/AuthStatus", auth::ToJson(auth::SignInStatus{true, user, "/a/auth.json", "expired"})},
      {"appinfo.json#/properties/CheckUpdate",
       appinfo::ToJson(appinfo::Update{"0.2.1", "0.3.0", true, "2026-01-02", "https://example.org/"})},
      {"mover.json#/properties/MoveInstall", mover::ToJson(mover::MoveResult{"D:\\Moved Programs\\Foo", 9, "slow"})},
      {"mover.json#/properties/MoveInstallBack", mover::ToJson(mover::MoveResult{"C:\\Foo", 9, ""})},
      {"mover.json#/$defs/Events/properties/move:progress", mover::ToJson(mover::Progress{"Foo", "copying", 42.5})},
      {"drivers.json#/properties/InstallDriverUpdates", drivers::ToJson(installed)},
      {"drivers.json#/properties/InstallDriverUpdates", drivers::ToJson(drivers::InstallResult{})},
      {"drivers.json#/$defs/Events/properties/drivers:progress", drivers::ToJson(drivers::Progress{"download", 2})},
      {"advisor.json#/properties/GetStorageSuggestions",
       advisor::ToJson(std::vector<advisor::Suggestion>{
           {"big-folder", "Videos", "Move it", 5, "move", "move", "C:\\Videos", "D:", "review"}})},
  };
  for (const auto& c : cases) {
    auto errors = schemas.Validate(c.value, c.ref);
    EXPECT_TRUE(errors.empty()) << c.ref << ": " << c.value.dump() << Lines(errors);
  }
}

// The check bites: each fault below is found and named.
TEST(Schema, AFaultyAnswerIsNamed) {
  const test::Schemas schemas = LoadSchemas();
  struct Case {
    const char* ref;
    const char* value;
    const char* error;
  };
  const Case cases[] = {
      {"state.json#/properties/GetPrefs", R"({"welcomed":true,"reminderDays":14,"daysSinceTidy":3,"theme":"dark"})",
       R"($: unexpected field "theme")"},
      {"state.json#/properties/GetPrefs", R"({"welcomed":true,"reminderDays":14})",
       R"($: missing field "daysSinceTidy")"},
      {"state.json#/properties/GetPrefs", R"({"welcomed":true,"reminderDays":1.5,"daysSinceTidy":3})",
       "$.reminderDays: is number, not integer"},
      {"procs.json#/properties/ListProcesses",
       R"([{"pid":4,"name":"System","cpuPercent":0,"memoryRss":1,"protected":true,"relatedTo":"","vendor":"","path":"",)"
       R"("user":"SYSTEM"}])",
       R"($[0]: unexpected field "user")"},
      {"procs.json#/properties/ListProcesses", "{}", "$: is object, not array or null"},
      {"startup.json#/$defs/Impact", R"("huge")", R"($: "huge" is not one of ["low","medium","high"])"},
      {"auth.json#/properties/AuthStatus", R"({"configured":false,"user":{"subject":"1"},"configPath":""})",
       R"($.user: matches none of anyOf (first: $.user: missing field "name"))"},
      {"state.json#/$defs/Nothing", "null", R"(no "/$defs/Nothing" in state.json)"},
      {"procs.json#/$defs/Arguments/properties/KillProcess", R"([7])", "$: holds 1 item, at least 2"},
      {"procs.json#/$defs/Arguments/properties/KillProcess", R"([7, "a.exe", true])",
       "$: holds 3 items, at most 2 items"},
      {"procs.json#/$defs/Arguments/properties/KillProcess", R"(["7", "a.exe"])", "$[0]: is string, not integer"},
      {"procs.json#/$defs/Arguments/properties/ListProcesses", R"([1])", "$: holds 1 item, at most 0"},
  };
  for (const auto& c : cases) {
    auto errors = schemas.Validate(Json::parse(c.value), c.ref);
    ASSERT_FALSE(errors.empty()) << c.ref << " took " << c.value;
    EXPECT_EQ(errors[0], c.error) << c.ref << Lines(errors);
  }
}

// A keyword the validator does not check is refused rather than passed over.
TEST(Schema, AnUncheckedKeywordIsReported) {
  test::Schemas schemas;
  schemas.Add("t.json", Json::parse(R"({"type":"string","pattern":"^a"})"));
  auto errors = schemas.Validate("b", "t.json");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], R"($: the schema uses "pattern", which this validator does not check)");
  EXPECT_EQ(schemas.UncheckedKeywords(), std::vector<std::string>{"t.json#/pattern"});
  // The real schemas use only what is checked.
  EXPECT_EQ(LoadSchemas().UncheckedKeywords(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vk
