// The report's two text forms: the summary line that Intune keeps, and the
// Prometheus text exposition format that a textfile collector reads.
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "base/time.h"
#include "program/report.h"

namespace vk::program {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026
constexpr std::size_t kShownName = 200;                    // bytes of a name or a reason in the summary

// Valid UTF-8, whatever a name held; with `one_line`, no control character either.
std::string CleanText(std::string_view s, bool one_line) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const long c = DecodeUtf8(s, i);
    if (c < 0)
      out += kReplacement;
    else if (one_line && (c < 0x20 || c == 0x7f))
      out += '?';
    else
      out.append(s.substr(start, i - start));
  }
  return out;
}

// One line of at most `most` bytes, cut between characters.
std::string Clip(std::string_view s, std::size_t most) {
  std::string text = CleanText(s, true);
  if (text.size() <= most) return text;
  std::size_t cut = most - kEllipsis.size();
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + std::string(kEllipsis);
}

// What a section that could not be read shows instead of its figure.
std::string Unknown(const Json& section) {
  return Strf("unknown (%s)", Clip(section["error"].get<std::string>(), kShownName).c_str());
}

// The fixed drive with the smallest share free.
std::string WorstDrive(const Json& drives) {
  if (!Readable(drives)) return Unknown(drives);
  const Json* worst = nullptr;
  double lowest = 2;
  for (const Json& d : drives["items"]) {
    const auto size = d["size"].get<std::uint64_t>();
    if (!d["fixed"].get<bool>() || size == 0) continue;
    const double share = static_cast<double>(d["free"].get<std::uint64_t>()) / static_cast<double>(size);
    if (share < lowest) {
      lowest = share;
      worst = &d;
    }
  }
  return worst ? Clip((*worst)["drive"].get<std::string>(), kShownName) + " " + DriveRoom(*worst) : "none";
}

std::string More(std::size_t n) { return Strf(" +%zu more", n); }

// --- Prometheus

// A label value as the format writes it: backslash, double quote and newline escaped.
std::string LabelValue(std::string_view v) {
  std::string out;
  for (char c : CleanText(v, false)) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Labels(std::initializer_list<std::pair<const char*, std::string>> labels) {
  std::string out;
  for (const auto& [name, value] : labels) {
    out += out.empty() ? '{' : ',';
    out.append(name).append("=\"").append(LabelValue(value)).append("\"");
  }
  if (!out.empty()) out += '}';
  return out;
}

struct Family {
  const char* name;
  const char* help;
  std::vector<std::pair<std::string, std::string>> samples;  // labels, value

  void Add(std::string value, std::string labels = {}) { samples.emplace_back(std::move(labels), std::move(value)); }
};

// Integers as integers; the format reads any number as a float.
std::string Number(const Json& v) { return v.dump(); }

}  // namespace

std::string SummaryLine(const Json& r) {
  std::string line = "veskari " + Clip(r["veskari"].get<std::string>(), 40) + ": ";
  line += r["actionNeeded"].get<bool>() ? "action needed" : "no action needed";
  const Json& health = r["health"];
  line.append("; score ").append(Readable(health) ? Number(health["score"]) : Unknown(health));
  line.append("; worst drive ").append(WorstDrive(r["drives"]));
  std::vector<std::string> ids;
  for (const Json& a : r["actions"]) ids.push_back(CleanText(a["id"].get<std::string>(), true));
  if (ids.empty()) return line;
  line += Strf("; %zu action%s:", ids.size(), ids.size() == 1 ? "" : "s");
  // The drives come last, so a cut never hides a rule of another kind behind them.
  std::stable_partition(ids.begin(), ids.end(), [](const std::string& id) { return !id.starts_with(kDriveLow); });
  // Whole ids only; what does not fit is counted.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::size_t left = ids.size() - i - 1;
    if (line.size() + 1 + ids[i].size() + (left ? More(left).size() : 0) > kSummaryLimit) {
      line += More(ids.size() - i);
      break;
    }
    line.append(" ").append(ids[i]);
  }
  return line;
}

std::string PrometheusText(const Json& r) {
  Family info{"veskari_info", "Veskari's version, as a label; always 1.", {}};
  info.Add("1", Labels({{"version", r["veskari"].get<std::string>()}}));
  Family made{"veskari_report_timestamp_seconds", "When the report was made, in seconds since 1970.", {}};
  if (auto t = ParseRfc3339(r["generated"].get<std::string>())) made.Add(std::to_string(t->unix_seconds));
  Family needed{"veskari_action_needed", "1 when something needs attention, else 0.", {}};
  needed.Add(r["actionNeeded"].get<bool>() ? "1" : "0");
  Family action{"veskari_action", "Each thing that needs attention, by its stable id; always 1.", {}};
  for (const Json& a : r["actions"]) action.Add("1", Labels({{"id", a["id"].get<std::string>()}}));
  Family readable{"veskari_report_section_readable",
                  "1 for a section of the report that could be read, 0 for one that could not (the JSON report "
                  "says why).",
                  {}};
  for (const char* s : kReportSections) readable.Add(Readable(r[s]) ? "1" : "0", Labels({{"section", s}}));

  Family score{"veskari_health_score", "The health score, 0 to 100.", {}};
  if (const Json& h = r["health"]; Readable(h)) score.Add(Number(h["score"]));
  Family uptime{"veskari_uptime_seconds", "Time since the system started.", {}};
  Family memory_total{"veskari_memory_total_bytes", "Physical memory.", {}};
  Family memory_available{"veskari_memory_available_bytes", "Physical memory available.", {}};
  if (const Json& s = r["system"]; Readable(s)) {
    uptime.Add(Number(s["uptimeSeconds"]));
    memory_total.Add(Number(s["memory"]["total"]));
    memory_available.Add(Number(s["memory"]["available"]));
  }
  Family drive_size{"veskari_drive_size_bytes", "The size of a drive.", {}};
  Family drive_free{"veskari_drive_free_bytes", "The free space of a drive.", {}};
  if (const Json& d = r["drives"]; Readable(d)) {
    for (const Json& item : d["items"]) {
      std::string labels = Labels(
          {{"drive", item["drive"].get<std::string>()}, {"fixed", item["fixed"].get<bool>() ? "true" : "false"}});
      drive_size.Add(Number(item["size"]), labels);
      drive_free.Add(Number(item["free"]), labels);
    }
  }
  Family cleanup{"veskari_cleanup_reclaimable_bytes",
                 "What a cleanup of the target would free; a target this account cannot clean is left out.",
                 {}};
  if (const Json& c = r["cleanup"]; Readable(c))
    for (const Json& t : c["items"])
      if (t["available"].get<bool>()) cleanup.Add(Number(t["bytes"]), Labels({{"target", t["id"].get<std::string>()}}));
  Family startup{"veskari_startup_enabled", "Startup entries that are enabled.", {}};
  if (const Json& s = r["startup"]; Readable(s)) startup.Add(Number(s["enabled"]));
  Family old_count{"veskari_old_versions", "Older versions of programs installed beside a newer one.", {}};
  Family old_size{"veskari_old_versions_bytes", "The size of those older versions.", {}};
  if (const Json& o = r["oldVersions"]; Readable(o)) {
    old_count.Add(std::to_string(o["items"].size()));
    old_size.Add(Number(o["size"]));
  }
  Family updates{"veskari_driver_updates", "Driver updates the last completed search found.", {}};
  Family searched{"veskari_driver_search_timestamp_seconds", "When that search ended, in seconds since 1970.", {}};
  if (const Json& u = r["drivers"]; Readable(u) && u["checkedAt"].is_string()) {
    updates.Add(std::to_string(u["items"].size()));
    if (auto t = ParseRfc3339(u["checkedAt"].get<std::string>())) searched.Add(std::to_string(t->unix_seconds));
  }
  Family moves{"veskari_moves_unfinished", "Moves of programs that are not finished.", {}};
  if (const Json& m = r["moves"]; Readable(m)) moves.Add(std::to_string(m["items"].size()));

  std::string out;
  for (const Family* f :
       {&info, &made, &needed, &action, &readable, &score, &uptime, &memory_total, &memory_available, &drive_size,
        &drive_free, &cleanup, &startup, &old_count, &old_size, &updates, &searched, &moves}) {
    // A family without samples is left out whole; the collectors want no empty ones.
    if (f->samples.empty()) continue;
    out += Strf("# HELP %s %s\n# TYPE %s gauge\n", f->name, f->help, f->name);
    for (const auto& [labels, value] : f->samples) out.append(f->name).append(labels).append(" ").append(value) += '\n';
  }
  if (!out.empty()) out.pop_back();  // the last line's end is written with it
  return out;
}

}  // namespace vk::program
