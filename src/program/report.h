#pragma once
// `veskari report [--format json|prometheus] [--summary] [--drivers]`: the
// state of the PC for a fleet's tools, in one run, through the operations and
// the gate the page uses. It changes nothing: no recovery, no search unless
// asked, no window and no prompt.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/error.h"
#include "base/json.h"
#include "platform/sys.h"
#include "program/command_line.h"

namespace vk::program {

// The version of the report's format (schema/cli/report.json), raised only
// when a field changes meaning.
inline constexpr int kReportVersion = 1;

// Exit status: 0 no action needed, 1 action needed, kExitUsage for a wrong
// call, and this when the report could not be made at all.
inline constexpr int kExitActionNeeded = 1;
inline constexpr int kExitReportFailed = 3;

// The rules' thresholds; sizes in the page's units (1 GB = 2^30 bytes).
inline constexpr std::int64_t kHealthLow = 70;
inline constexpr std::uint64_t kDriveLowPercent = 10;
inline constexpr std::uint64_t kDriveLowBytes = 10ULL << 30;
inline constexpr std::uint64_t kCleanupLarge = 5ULL << 30;

// The id of a drive's action is this and the drive's name.
inline constexpr std::string_view kDriveLow = "drive-low:";

// Intune keeps only the last line of a detection script's output, cut there.
inline constexpr std::size_t kSummaryLimit = 2048;
// How long --drivers waits for the search to end.
inline constexpr std::chrono::minutes kDriverSearchLimit{30};

enum class ReportFormat { Json, Prometheus, Summary };

struct ReportOptions {
  ReportFormat format = ReportFormat::Json;
  bool search_drivers = false;
};

// The options from the program's arguments (after "veskari report"), or a usage error.
Result<ReportOptions> ParseReportOptions(const std::vector<std::string>& args);

// The whole report: its sections read through the operation table, then the
// actions its rules find.
Json CollectReport(App& app, bool search_drivers);
// The report's sections, in their order.
inline constexpr const char* kReportSections[] = {"signIn",  "system",      "health",  "drives", "cleanup",
                                                  "startup", "oldVersions", "drivers", "moves"};

// Whether a section could be read: one that could not holds only its "error".
bool Readable(const Json& section);
// "7.5 GB free of 237.9 GB (3.2 %)" of an item of `drives`.
std::string DriveRoom(const Json& drive);
// The actions of the rules, in the order of the sections, from a report's sections.
Json FindActions(const Json& report);

// One line of at most kSummaryLimit bytes: the score, the worst drive and the actions by id.
std::string SummaryLine(const Json& report);
// The text exposition format, without timestamps.
std::string PrometheusText(const Json& report);

// Runs the command with its arguments as the program received them; the
// report alone goes to standard output, a message to standard error only on
// an error.
int RunReport(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output);

}  // namespace vk::program
