#include "program/report.h"

#include <exception>
#include <thread>

#include "appinfo/appinfo.h"
#include "base/json_text.h"
#include "base/text.h"
#include "base/time.h"
#include "mover/mover.h"
#include "platform/clock.h"
#include "platform/volumes.h"

namespace vk::program {
namespace {

constexpr std::chrono::milliseconds kDriverPoll{200};

Json Unreadable(const std::string& why) { return {{"error", why}}; }

// An operation's answer through the table and its gate, as the page calls it.
Result<Json> Ask(App& app, const char* name, const Json& args = Json::array()) { return Call(app, name, args); }

Json ListOf(const Json& answer) { return answer.is_array() ? answer : Json::array(); }

// A drive that Windows calls removable, network, optical or a RAM disk is
// left out of the rules; Linux tells no drive types, so its drives all count.
bool Fixed(App& app, const std::string& mount) {
  Volumes* volumes = app.sys.volumes;
  if (!volumes) return true;
  switch (volumes->TypeOf(volumes->Root(volumes->VolumeName(mount)))) {
    case DriveType::Removable:
    case DriveType::Remote:
    case DriveType::CdRom:
    case DriveType::RamDisk:
      return false;
    default:
      return true;
  }
}

// The page's silent sign-in at its start; the e-mail only of someone signed in.
Json SignInSection(App& app) {
  auto status = Ask(app, "AuthStatus");
  if (!status) return Unreadable(status.error().message);
  const Json& user = (*status)["user"];
  return {{"configured", (*status)["configured"]}, {"email", user.is_object() ? user["email"] : Json(nullptr)}};
}

Json SystemSection(const Result<Json>& overview) {
  if (!overview) return Unreadable(overview.error().message);
  const Json& s = (*overview)["system"];
  return {{"hostname", s["hostname"]}, {"os", s["os"]},         {"uptimeSeconds", s["uptimeSeconds"]},
          {"cpu", s["cpu"]},           {"memory", s["memory"]}, {"warnings", ListOf(s["warnings"])}};
}

Json DrivesSection(App& app, const Result<Json>& overview) {
  if (!overview) return Unreadable(overview.error().message);
  Json items = Json::array();
  for (const Json& d : ListOf((*overview)["system"]["disks"])) {
    const std::string mount = d["mount"].get<std::string>();
    items.push_back({{"drive", mount},
                     {"fileSystem", d["fsType"]},
                     {"fixed", Fixed(app, mount)},
                     {"size", d["total"]},
                     {"free", d["free"]}});
  }
  return {{"items", std::move(items)}};
}

Json HealthSection(const Result<Json>& health) {
  if (!health) return Unreadable(health.error().message);
  Json reasons = Json::array();
  for (const Json& i : ListOf((*health)["issues"]))
    reasons.push_back({{"level", i["level"]}, {"title", i["title"]}, {"detail", i["detail"]}});
  return {{"score", (*health)["score"]}, {"label", (*health)["label"]}, {"reasons", std::move(reasons)}};
}

Json CleanupSection(const Result<Json>& scan) {
  if (!scan) return Unreadable(scan.error().message);
  std::uint64_t total = 0;
  Json items = Json::array();
  for (const Json& t : ListOf(*scan)) {
    Json item = {{"id", t["id"]},
                 {"name", t["name"]},
                 {"available", t["available"]},
                 {"bytes", t["bytes"]},
                 {"files", t["files"]}};
    if (t.contains("error")) item["error"] = t["error"];
    if (t["available"].get<bool>()) total += t["bytes"].get<std::uint64_t>();
    items.push_back(std::move(item));
  }
  return {{"reclaimable", total}, {"items", std::move(items)}};
}

// The enabled entries only. Their commands stay out: a command line may carry anything.
Json StartupSection(const Result<Json>& list) {
  if (!list) return Unreadable(list.error().message);
  Json items = Json::array();
  for (const Json& i : ListOf(*list)) {
    if (!i["enabled"].get<bool>()) continue;
    items.push_back({{"name", i["name"]},
                     {"source", i["source"]},
                     {"scope", i["scope"]},
                     {"impact", i["impact"]},
                     {"recommend", i["recommend"]}});
  }
  const std::size_t enabled = items.size();
  return {{"enabled", enabled}, {"items", std::move(items)}};
}

Json OldVersionsSection(const Result<Json>& scan) {
  if (!scan) return Unreadable(scan.error().message);
  std::uint64_t total = 0;
  Json items = Json::array();
  for (const Json& o : ListOf(*scan)) {
    total += o["size"].get<std::uint64_t>();
    items.push_back({{"name", o["name"]},
                     {"version", o["version"]},
                     {"publisher", o["publisher"]},
                     {"size", o["size"]},
                     {"newer", o["newer"]}});
  }
  return {{"size", total}, {"items", std::move(items)}};
}

// With `search`, a new search first, waited for; else what this App last found.
Json DriversSection(App& app, bool search) {
  if (search) {
    auto started = Ask(app, "StartDriverScan", Json::array({true}));
    if (!started) return Unreadable(started.error().message);
    const auto deadline = std::chrono::steady_clock::now() + kDriverSearchLimit;
    for (;;) {
      auto state = Ask(app, "DriverScanState");
      if (!state) return Unreadable(state.error().message);
      if (!(*state)["checking"].get<bool>()) break;
      if (std::chrono::steady_clock::now() > deadline)
        return Unreadable(
            Strf("the driver search did not end within %d minutes", static_cast<int>(kDriverSearchLimit.count())));
      std::this_thread::sleep_for(kDriverPoll);
    }
  }
  auto state = Ask(app, "DriverScanState");
  if (!state) return Unreadable(state.error().message);
  if (state->contains("error")) return Unreadable((*state)["error"].get<std::string>());
  const auto checked_ms = (*state)["checkedAt"].get<std::int64_t>();
  Json checked = checked_ms == 0 ? Json(nullptr) : Json(FormatRfc3339(Time::FromUnixNanos(checked_ms * 1'000'000)));
  Json items = Json::array();
  for (const Json& u : ListOf((*state)["updates"]))
    items.push_back({{"id", u["id"]},
                     {"title", u["title"]},
                     {"manufacturer", u["manufacturer"]},
                     {"model", u["model"]},
                     {"class", u["class"]},
                     {"date", u["date"]}});
  return {{"checkedAt", std::move(checked)}, {"items", std::move(items)}};
}

// The journal and the markers, read; what a crash cut off stays as it is.
Json MovesSection(App& app) {
  if (auto allowed = Guard(app); !allowed) return Unreadable(allowed.error().message);
  mover::Context ctx = MoverContext(app);
  if (ctx.settings_dir.empty()) return Unreadable("the settings folder is not known (AppData is not set)");
  Json items = Json::array();
  for (const mover::PendingMove& m : mover::PendingMoves(ctx))
    items.push_back({{"record", m.record},
                     {"operation", m.operation},
                     {"install", m.install},
                     {"dest", m.dest},
                     {"step", m.step},
                     {"reason", m.reason},
                     {"ignored", m.ignored}});
  return {{"items", std::move(items)}};
}

std::string Count(std::size_t n, const char* one, const char* many) { return Strf("%zu %s", n, n == 1 ? one : many); }

}  // namespace

bool Readable(const Json& section) { return section.is_object() && !section.contains("error"); }

std::string DriveRoom(const Json& drive) {
  const auto size = drive["size"].get<std::uint64_t>();
  const auto free = drive["free"].get<std::uint64_t>();
  return Strf("%s free of %s (%.1f %%)", mover::Human(free).c_str(), mover::Human(size).c_str(),
              size ? static_cast<double>(free) * 100 / static_cast<double>(size) : 0.0);
}

Result<ReportOptions> ParseReportOptions(const std::vector<std::string>& args) {
  ReportOptions o;
  bool summary = false;
  std::string format = "json";
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--summary") {
      summary = true;
    } else if (a == "--drivers") {
      o.search_drivers = true;
    } else if (a == "--format" || a.starts_with("--format=")) {
      if (a == "--format" && i + 1 == args.size()) return UsageError("report: --format takes json or prometheus");
      format = a == "--format" ? args[++i] : a.substr(9);
    } else {
      return UsageError("report: unknown argument " + Quote(a));
    }
  }
  if (format == "prometheus") {
    if (summary) return UsageError("report: --summary is a line of its own; leave out --format prometheus");
    o.format = ReportFormat::Prometheus;
  } else if (format == "json") {
    o.format = summary ? ReportFormat::Summary : ReportFormat::Json;
  } else {
    return UsageError("report: --format takes json or prometheus, not " + Quote(format));
  }
  return o;
}

Json CollectReport(App& app, bool search_drivers) {
  Json r;
  r["version"] = kReportVersion;
  r["generated"] = FormatRfc3339(app.sys.clock->Now());
  r["veskari"] = appinfo::kVersion;
  r["actionNeeded"] = false;
  r["actions"] = Json::array();
  // First, so the gate sees whoever the stored sign-in brings back.
  r["signIn"] = SignInSection(app);
  const Result<Json> overview = Ask(app, "GetOverview");
  r["system"] = SystemSection(overview);
  r["health"] = HealthSection(Ask(app, "GetHealth"));
  r["drives"] = DrivesSection(app, overview);
  r["cleanup"] = CleanupSection(Ask(app, "ScanCleanup"));
  r["startup"] = StartupSection(Ask(app, "ListStartup"));
  r["oldVersions"] = OldVersionsSection(Ask(app, "ScanOldVersions"));
  r["drivers"] = DriversSection(app, search_drivers);
  r["moves"] = MovesSection(app);
  r["actions"] = FindActions(r);
  r["actionNeeded"] = !r["actions"].empty();
  return r;
}

Json FindActions(const Json& report) {
  Json actions = Json::array();
  auto add = [&actions](std::string id, std::string message) {
    actions.push_back({{"id", std::move(id)}, {"message", std::move(message)}});
  };
  if (const Json& h = report["health"]; Readable(h) && h["score"].get<std::int64_t>() < kHealthLow)
    add("health-low", Strf("The health score is %lld (%s).", static_cast<long long>(h["score"].get<std::int64_t>()),
                           h["label"].get<std::string>().c_str()));
  if (const Json& d = report["drives"]; Readable(d)) {
    for (const Json& drive : d["items"]) {
      const auto size = drive["size"].get<std::uint64_t>();
      const auto free = drive["free"].get<std::uint64_t>();
      const bool low = free < kDriveLowBytes || static_cast<double>(free) * 100 <
                                                    static_cast<double>(size) * static_cast<double>(kDriveLowPercent);
      if (!drive["fixed"].get<bool>() || !low) continue;
      const std::string name = drive["drive"].get<std::string>();
      add(std::string(kDriveLow) + name, Strf("%s has %s.", name.c_str(), DriveRoom(drive).c_str()));
    }
  }
  if (const Json& c = report["cleanup"]; Readable(c) && c["reclaimable"].get<std::uint64_t>() > kCleanupLarge)
    add("cleanup-large", "A cleanup would free " + mover::Human(c["reclaimable"].get<std::uint64_t>()) + ".");
  if (const Json& u = report["drivers"]; Readable(u) && !u["items"].empty())
    add("driver-updates", Count(u["items"].size(), "driver update is", "driver updates are") + " available.");
  if (const Json& m = report["moves"]; Readable(m) && !m["items"].empty())
    add("move-unfinished", Count(m["items"].size(), "move is", "moves are") + " not finished.");
  return actions;
}

int RunReport(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output) {
  auto options = ParseReportOptions(args);
  if (!options) return PrintUsage(output, options.error().message);
  // A report is made whole or not at all: what throws is an error, never "no action needed".
  try {
    // No shell context: nothing is opened and no event is printed.
    auto app = NewApp(sys);
    Json report = CollectReport(*app, options->search_drivers);
    switch (options->format) {
      case ReportFormat::Json:
        output.out(DumpJson(report));
        break;
      case ReportFormat::Prometheus:
        output.out(PrometheusText(report));
        break;
      case ReportFormat::Summary:
        output.out(SummaryLine(report));
        break;
    }
    return report["actionNeeded"].get<bool>() ? kExitActionNeeded : 0;
  } catch (const std::exception& e) {
    output.err(std::string("veskari report: ") + e.what());
  }
  return kExitReportFailed;
}

}  // namespace vk::program
