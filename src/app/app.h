#pragma once
// The service object the page calls, and the table of its operations.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_text.h"
#include "base/lasting.h"
#include "platform/sys.h"

namespace vk {

namespace state {
class Store;
}
namespace procs {
class Monitor;
}
namespace auth {
class Manager;
}
namespace drivers {
class DriverScan;
}
namespace ntfs {
class VolumeTables;
}
namespace mover {
class Recovery;
struct Context;
}  // namespace mover
namespace health {
struct StartupCounts;
}
namespace duplicates {
class Searches;
}

// What the window host offers the back end once the window has started.
struct ShellContext {
  std::function<void(const std::string& url)> open_url;
  std::function<void(const std::string& name, const Json& payload)> emit;
  std::function<void()> quit;
};

struct App {
  Sys sys;
  ShellContext ctx;  // written once by startup, before the page can call
  // Work the program waits for before it ends: moves, their recovery, cleanups.
  // First, so it outlives everything that holds a piece of it.
  LastingWork lasting;
  std::unique_ptr<procs::Monitor> procs;
  std::unique_ptr<auth::Manager> auth;
  // The last driver-update search; shared with a search still running when App ends.
  std::shared_ptr<drivers::DriverScan> scan;
  std::unique_ptr<state::Store> state;
  std::unique_ptr<ntfs::VolumeTables> tables;        // the NTFS tables the storage calls answer from
  std::unique_ptr<duplicates::Searches> duplicates;  // the duplicate search under way, to cancel
  // Recovery of a move cut off by a crash: what it has tried, and its long
  // work. Last, so it ends first.
  std::unique_ptr<mover::Recovery> mover_work;

  App();
  ~App();
  // The shell's start-up hook (a member, so the name stays free for the startup module).
  void Startup(ShellContext c);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
};

std::unique_ptr<App> NewApp(const Sys& sys);

// The gate in front of the gated operations.
Status Guard(App& app);

// Whether this process has administrator rights; false without the port.
bool Elevated(const App& app);

// The mover's view of this App: its ports, its settings folder (for the
// journal and the lock) and its worker for recovery.
mover::Context MoverContext(App& app);
// Finishes or rolls back what a crash cut off (at start, before anything else).
void RecoverMoves(App& app);

// The startup counts the hints and the health report use, or the startup listing's error.
Result<health::StartupCounts> StartupCounts(App& app);

enum class Arg { String, Int32, Int, Bool, StringList, Object };

struct Param {
  Arg type;
  std::string_view name;
  bool optional = false;  // may be left off the end, or sent as null
};

// A row of the table; Bind (app/binder.h) makes one from a typed handler.
struct Operation {
  std::string_view name;
  bool gated;
  std::vector<Param> params;
  // Runs after the arguments have been checked and the gate has passed.
  std::function<Result<JsonAnswer>(App&, const Json& args)> run;
};

// All operations, in name order.
const std::vector<Operation>& Operations();
const Operation* FindOperation(std::string_view name);

// A wrong argument count or type, worded for whoever called.
Status CheckArguments(const Operation& op, const Json& args);

// Checks the arguments, asks the gate when the operation is gated and runs it.
Result<Json> Invoke(App& app, const Operation& op, const Json& args);

// Looks the operation up and invokes it.
Result<Json> Call(App& app, std::string_view name, const Json& args);

// Call for those who send the answer on as text (the command line, the
// bridge): an answer the operation wrote as text stays text.
Result<JsonAnswer> Dispatch(App& app, std::string_view name, const Json& args);

inline constexpr const char* kSignInRequired = "sign in required";
inline constexpr const char* kNotBuilt = "not available in this build";
inline constexpr const char* kItemGone = "that item no longer exists";

}  // namespace vk
