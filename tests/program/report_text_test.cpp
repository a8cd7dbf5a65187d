// The report's summary line and its Prometheus text, and the schema its JSON
// is held to.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/text.h"
#include "program/report_fixture.h"

namespace vk {
namespace {

using test::kGiB;

struct ReportTextTest : test::ReportFixture {};

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (DecodeUtf8(s, i) < 0) return false;
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

TEST_F(ReportTextTest, TheSummaryOfAHealthyPc) {
  EXPECT_EQ(Report({"--summary"}), 0);
  EXPECT_EQ(out, std::vector<std::string>{"veskari " VESKARI_VERSION
                                          ": no action needed; score 100; worst drive C: 200.0 GB free of 500.0 GB "
                                          "(40.0 %)"});
  EXPECT_TRUE(err.empty());
}

TEST_F(ReportTextTest, TheSummaryBehindTheGate) {
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "fleet-client";
  EXPECT_EQ(Report({"--summary"}), 0);
  EXPECT_EQ(out, std::vector<std::string>{"veskari " VESKARI_VERSION
                                          ": no action needed; score unknown (sign in required); worst drive unknown "
                                          "(sign in required)"});
}

// Every rule firing, on 400 nearly full drives of long names and 300 startup
// entries: one line within Intune's 2,048 characters, of whole ids (the
// drives' last) and a count of the rest.
TEST_F(ReportTextTest, TheSummaryIsOneLineWithinTheLimit) {
  LowHealth();
  TempFiles(6 * kGiB);
  PlantCutOffMove();
  StartupEntries(300);
  info.drive_listing.drives.clear();
  for (int i = 0; i < 400; ++i) {
    std::string name = Strf("/mnt/a-drive-with-a-rather-long-name-%03d", i);
    if (i == 7) name += "\nwith a line break and a bad byte \xff";
    info.drive_listing.drives.push_back({name, "ext4"});
    info.spaces[name] = Space{100 * kGiB, kGiB + static_cast<std::uint64_t>(i)};
  }
  int rc = -1;
  const Json report = ReportJson(rc, {"--drivers"});
  const Json& actions = report["actions"];
  ASSERT_EQ(actions.size(), 404u);
  EXPECT_EQ(rc, 1);

  ASSERT_EQ(Report({"--summary", "--drivers"}), 1);
  ASSERT_EQ(out.size(), 1u);
  const std::string& line = out[0];
  EXPECT_LE(line.size(), program::kSummaryLimit);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  EXPECT_TRUE(ValidUtf8(line));
  const std::string head = "veskari " VESKARI_VERSION ": action needed; score " + report["health"]["score"].dump() +
                           "; worst drive /mnt/a-drive-with-a-rather-long-name-000 1.0 GB free of 100.0 GB (1.0 %); "
                           "404 actions:";
  ASSERT_TRUE(line.starts_with(head)) << line;
  const auto more = line.rfind(" +");
  ASSERT_NE(more, std::string::npos);
  ASSERT_TRUE(line.ends_with(" more")) << line;
  const std::size_t rest = std::stoull(line.substr(more + 2));
  const std::string others = " health-low cleanup-large driver-updates move-unfinished";
  ASSERT_TRUE(line.substr(head.size()).starts_with(others)) << line;
  std::vector<std::string> drives;
  const std::string ids = line.substr(head.size() + others.size(), more - head.size() - others.size());
  for (std::size_t at = 0; at < ids.size();) {
    const std::size_t next = ids.find(" drive-low:", at + 1);
    drives.push_back(ids.substr(at + 1, (next == std::string::npos ? ids.size() : next) - at - 1));
    at = next == std::string::npos ? ids.size() : next;
  }
  ASSERT_GT(drives.size(), 10u);
  EXPECT_EQ(4 + drives.size() + rest, actions.size());
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const std::string id = actions[i + 1]["id"].get<std::string>();
    if (i == 7) {  // the drive with a line break, shown on one line
      EXPECT_TRUE(drives[i].starts_with("drive-low:/mnt/a-drive-with-a-rather-long-name-007?with")) << drives[i];
      continue;
    }
    EXPECT_EQ(drives[i], id) << i;
  }
  // The next id would not have fitted beside the count of those after it.
  const std::string next = actions[drives.size() + 1]["id"].get<std::string>();
  EXPECT_GT(more + 1 + next.size() + Strf(" +%zu more", rest - 1).size(), program::kSummaryLimit);
}

// A sample line: its name, its labels as written, and what follows them.
struct Sample {
  std::string name, labels;
  std::vector<std::string> fields;
};

// Reads a sample line, its label values' escapes included.
std::optional<Sample> ReadSample(const std::string& line) {
  Sample s;
  std::size_t i = line.find_first_of("{ ");
  if (i == std::string::npos) return std::nullopt;
  s.name = line.substr(0, i);
  if (line[i] == '{') {
    bool quoted = false;
    std::size_t j = i + 1;
    for (; j < line.size() && (quoted || line[j] != '}'); ++j) {
      if (quoted && line[j] == '\\') {
        ++j;
        continue;
      }
      if (line[j] == '"') quoted = !quoted;
    }
    if (j == line.size()) return std::nullopt;
    s.labels = line.substr(i, j + 1 - i);
    i = j + 1;
  }
  std::string tail = line.substr(i);
  for (std::size_t at = 0; at < tail.size();) {
    if (tail[at] != ' ') return std::nullopt;
    const std::size_t end = tail.find(' ', at + 1);
    s.fields.push_back(tail.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    at = end == std::string::npos ? tail.size() : end;
  }
  return s;
}

// Every sample has its family's HELP and TYPE before it and one value, with no timestamp.
TEST_F(ReportTextTest, PrometheusTextIsTheExpositionFormat) {
  info.drive_listing.drives.push_back({"a\\b\"c\nd", "NTFS"});
  info.spaces["a\\b\"c\nd"] = Space{100 * kGiB, 50 * kGiB};
  TempFiles(kGiB);
  StartupEntries(3);
  EXPECT_EQ(Report({"--format", "prometheus", "--drivers"}), 1);
  ASSERT_EQ(out.size(), 1u);
  std::map<std::string, std::string> types;
  std::set<std::string> helped;
  std::map<std::string, std::vector<Sample>> samples;
  for (const std::string& line : Lines(out[0])) {
    SCOPED_TRACE(line);
    if (line.starts_with("# HELP ")) {
      helped.insert(line.substr(7, line.find(' ', 7) - 7));
    } else if (line.starts_with("# TYPE ")) {
      const std::string name = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_FALSE(types.contains(name));
      types[name] = line.substr(line.find(' ', 7) + 1);
    } else {
      auto s = ReadSample(line);
      ASSERT_TRUE(s);
      EXPECT_TRUE(s->name.starts_with("veskari_"));
      EXPECT_TRUE(helped.contains(s->name));
      EXPECT_EQ(types[s->name], "gauge");
      ASSERT_EQ(s->fields.size(), 1u) << "a value, and no timestamp";
      EXPECT_NO_THROW((void)std::stod(s->fields[0]));
      samples[s->name].push_back(*s);
    }
  }
  for (const char* name : {"veskari_health_score", "veskari_drive_size_bytes", "veskari_drive_free_bytes",
                           "veskari_cleanup_reclaimable_bytes", "veskari_startup_enabled", "veskari_driver_updates",
                           "veskari_action_needed", "veskari_report_timestamp_seconds"})
    EXPECT_TRUE(samples.contains(name)) << name;
  EXPECT_EQ(samples["veskari_health_score"][0].fields[0], "100");
  EXPECT_EQ(samples["veskari_startup_enabled"][0].fields[0], "3");
  EXPECT_EQ(samples["veskari_driver_updates"][0].fields[0], "1");
  EXPECT_EQ(samples["veskari_action_needed"][0].fields[0], "1");
  EXPECT_EQ(samples["veskari_report_timestamp_seconds"][0].fields[0], std::to_string(clock.t.unix_seconds));
  ASSERT_EQ(samples["veskari_drive_free_bytes"].size(), 2u);
  EXPECT_EQ(samples["veskari_drive_free_bytes"][0].labels, R"({drive="C:",fixed="true"})");
  EXPECT_EQ(samples["veskari_drive_free_bytes"][1].labels, R"({drive="a\\b\"c\nd",fixed="true"})");
  EXPECT_EQ(samples["veskari_drive_free_bytes"][1].fields[0], std::to_string(50 * kGiB));
  EXPECT_EQ(samples["veskari_cleanup_reclaimable_bytes"][0].labels, R"({target="user-temp"})");
  EXPECT_GE(std::stoull(samples["veskari_cleanup_reclaimable_bytes"][0].fields[0]), kGiB);
  EXPECT_EQ(samples["veskari_action"][0].labels, R"({id="driver-updates"})");
}

// Behind the gate the figures are left out, and the sections say they could not be read.
TEST_F(ReportTextTest, PrometheusTextBehindTheGate) {
  env.vars["VESKARI_OIDC_CLIENT_ID"] = "fleet-client";
  EXPECT_EQ(Report({"--format=prometheus"}), 0);
  ASSERT_EQ(out.size(), 1u);
  const std::string& text = out[0];
  EXPECT_EQ(text.find("veskari_health_score"), std::string::npos);
  EXPECT_EQ(text.find("veskari_drive_free_bytes"), std::string::npos);
  EXPECT_NE(text.find("\nveskari_report_section_readable{section=\"health\"} 0\n"), std::string::npos);
  EXPECT_NE(text.find("\nveskari_report_section_readable{section=\"signIn\"} 1\n"), std::string::npos);
  EXPECT_NE(text.find("\nveskari_action_needed 0\n"), std::string::npos);
}

// The report's schema uses only what the validator checks, and it bites.
TEST(ReportSchema, SaysNoMoreThanTheTestsCheckAndBites) {
  auto schemas = test::Schemas::Load(test::CommandSchemaFiles());
  ASSERT_TRUE(schemas) << schemas.error().message;
  EXPECT_EQ(schemas->UncheckedKeywords(), std::vector<std::string>{});
  // The operations' schemas, from which the page's types are made, hold none of it.
  for (const auto& f : test::SchemaFiles()) EXPECT_NE(f.name, "report.json");

  Json good = Json::parse(R"({"version":1,"generated":"2026-01-02T03:04:05Z","veskari":"0.2.1","actionNeeded":false,
    "actions":[],"signIn":{"configured":false,"email":null},"system":{"error":"x"},"health":{"error":"x"},
    "drives":{"items":[]},"cleanup":{"error":"x"},"startup":{"error":"x"},"oldVersions":{"error":"x"},
    "drivers":{"checkedAt":null,"items":[]},"moves":{"items":[]}})");
  EXPECT_EQ(test::ReportProblems(good), std::vector<std::string>{});
  struct Case {
    const char* pointer;
    Json value;
    const char* error;
  };
  const Case cases[] = {
      {"/version", 2, "$.version: 2 is not one of [1]"},
      {"/drives", Json::parse(R"({"items":[],"error":"x"})"), "$.drives: matches none of oneOf"},
      {"/drives/items", Json::parse(R"([{"drive":"C:","fileSystem":"NTFS","size":1,"free":1}])"),
       "$.drives: matches none of oneOf"},
      {"/actions", Json::parse(R"([{"id":"health-low"}])"), R"($.actions[0]: missing field "message")"},
      {"/moves/items", nullptr, "$.moves: matches none of oneOf"},
  };
  for (const Case& c : cases) {
    Json bad = good;
    bad[Json::json_pointer(c.pointer)] = c.value;
    auto problems = test::ReportProblems(bad);
    ASSERT_FALSE(problems.empty()) << c.pointer;
    EXPECT_TRUE(problems[0].starts_with(c.error)) << problems[0];
  }
}

}  // namespace
}  // namespace vk
