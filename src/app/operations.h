#pragma once
// The rows of the operation table: one group for each src/app/<module>_ops.cpp,
// whose answers schema/<module>.json describes. A file binds its own handlers
// (app/binder.h); the table is every group's rows in name order.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/error.h"
#include "base/json.h"

namespace vk {

namespace advisor {
struct Options;
}
namespace health {
struct Report;
struct StartupCounts;
}  // namespace health
namespace overview {
struct Disk;
}
namespace snapshots {
class Store;
struct Snapshot;
}  // namespace snapshots

inline constexpr bool kGated = true;  // runs only once the gate has passed
inline constexpr bool kOpen = false;

std::vector<Operation> AdvisorOperations();
std::vector<Operation> AppinfoOperations();
std::vector<Operation> AuthOperations();
std::vector<Operation> CleanupOperations();
std::vector<Operation> DriversOperations();
std::vector<Operation> DuplicatesOperations();
std::vector<Operation> HealthOperations();
std::vector<Operation> MoverOperations();
std::vector<Operation> OldverOperations();
std::vector<Operation> OverviewOperations();
std::vector<Operation> ProcsOperations();
std::vector<Operation> StartupOperations();
std::vector<Operation> StateOperations();
std::vector<Operation> SnapshotsOperations();
std::vector<Operation> StorageOperations();

// A group's rows, under the module its file and its schema are named after.
struct OperationGroup {
  std::string_view module;
  std::vector<Operation> (*rows)();
};
std::span<const OperationGroup> OperationGroups();

// Parts of the handlers that their tests reach.

// The advisor's options: the drive as it was asked for, and every other drive
// (compared without regard to case) with its free space.
advisor::Options SuggestionOptions(const std::string& drive, const std::vector<overview::Disk>& disks, bool is_admin);

// The health report from a fresh snapshot and the given restart flag and startup counts.
Result<health::Report> HealthReport(App& app, bool restart_pending, const Result<health::StartupCounts>& startup);

// Starts work on a thread of its own that nobody waits for; an error when the
// system has no thread to give.
using WorkerStart = std::function<Status(std::function<void()> work)>;
// StartDriverScan with the way its worker starts given. A worker that cannot
// start ends the search at once with that error.
Result<Json> StartDriverScanWith(App& app, bool force, const WorkerStart& start);
// The snapshots of this App's settings folder.
snapshots::Store SnapshotStore(App& app);
// A snapshot of the folder as it is now, walked as the storage calls walk
// it (from the drive's table where one serves); not stored.
Result<snapshots::Snapshot> SnapshotNow(App& app, const std::string& folder);

// InstallDriverUpdates with the elevation answer given.
Result<Json> InstallDrivers(App& app, const std::vector<std::string>& ids, bool is_admin);

}  // namespace vk
