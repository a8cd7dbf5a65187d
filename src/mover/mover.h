#pragma once
// The program mover: which installs can be moved, moving one to another drive
// behind a directory junction, moving it back, and leftover copies.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/lasting.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::mover {

class Recovery;

inline constexpr const char* kMachineLock = "veskari-mover";

// What the mover uses: env, files, registry, processes, commands, sysinfo,
// volumes, crypto and elevation of `sys`.
struct Context {
  Sys sys;
  std::chrono::milliseconds tick{700};  // how often the copy reports progress
  // The settings folder, which keeps the journal of moves under way. Empty
  // when none is known: then nothing can be moved, since a crash could not
  // be recovered from.
  std::string settings_dir;
  // The lock one mover of the whole machine holds at a time (Files::TryMachineLock).
  std::string machine_lock = kMachineLock;
  // What recovery has tried in this process, and where it runs what takes
  // long; without one it runs in the caller and tries everything each time.
  Recovery* recovery = nullptr;
  // Held while the move lock is held, so the program does not end mid-move.
  LastingWork* lasting = nullptr;
};

// --- records

struct Install {
  std::string name;
  std::string publisher;
  std::string path;
  std::string drive;
  std::uint64_t size = 0;
  bool movable = false;
  std::string reason;
  std::string moved_to;
  bool broken = false;
};
Json ToJson(const Install& i);

struct Progress {
  std::string name;
  std::string stage;
  double percent = 0;
};
Json ToJson(const Progress& p);

struct MoveResult {
  std::string dest;
  std::uint64_t bytes = 0;
  std::string warning;  // left out when empty
};
Json ToJson(const MoveResult& r);

struct Leftover {
  std::string path;
  std::string drive;
  std::uint64_t size = 0;
};
Json ToJson(const Leftover& l);

using ProgressFn = std::function<void(const Progress&)>;

// --- the scan

inline constexpr std::array<std::string_view, 24> kIntegratedKeywords = {
    "antivirus", "avast",         "avg ",         "norton", "mcafee",
    "kaspersky", "bitdefender",   "malwarebytes", "eset ",  "windows defender",
    "vanguard",  "easyanticheat", "battleye",     "vpn",    "wireguard",
    "openvpn",   "nvidia",        "geforce",      "radeon", "intel(r) graphics",
    "driver",    "vmware",        "virtualbox",   "hyper-v"};

inline constexpr std::uint64_t kMinSize = 52'428'800;  // 50 MiB
inline constexpr int kMeasureWorkers = 8;

// Movable and moved installs, largest first; moved ones whatever their size.
std::vector<Install> Scan(Context& ctx);
std::vector<Install> Scan(const Sys& sys);
// Every install the uninstall registry names whose folder is there, unmeasured.
std::vector<Install> Enumerate(Context& ctx);
std::string BlockReason(Context& ctx, std::string_view path, std::string_view publisher, bool system_component);
std::string IntegratedReason(std::string_view name, std::string_view publisher);
// The cleaned target of a link, without the "\??\" that junctions store; empty when unreadable.
std::string LinkTarget(Context& ctx, const std::string& path);
// The lower-case targets of every install that is a link.
std::set<std::string> LinkedTargets(Context& ctx);

struct Stats {
  std::uint64_t bytes = 0;
  std::int64_t files = 0;
  bool links = false;  // a link was met (and neither counted nor entered)
};
Stats DirStats(Files& files, const std::string& path);
inline Stats DirStatsLinks(Files& files, const std::string& path) { return DirStats(files, path); }

// The executable names of processes running from inside the folder, in process-list order.
std::vector<std::string> RunningFrom(Context& ctx, const std::string& folder);

// --- moving

inline constexpr const char* kMovedPrograms = "Moved Programs";
inline constexpr const char* kAsideSuffix = ".corvane-old";
inline constexpr const char* kBusy = "another move is already in progress";
// Without a settings folder a crash mid-move could not be recovered from.
inline constexpr const char* kNoSettingsFolder =
    "the settings folder is not known (AppData is not set), so nothing was moved";
inline constexpr const char* kJournaled = "a move of that folder isn't finished yet; it can't be deleted";
inline constexpr const char* kStillFinishing = "a move is still being finished; try again when it ends";

// The one move lock of the machine, whichever process or account holds it.
// Released when destroyed, from any thread.
class MoveLock {
 public:
  MoveLock() = default;
  MoveLock(MoveLock&& o) noexcept;
  MoveLock& operator=(MoveLock&& o) noexcept;
  MoveLock(const MoveLock&) = delete;
  MoveLock& operator=(const MoveLock&) = delete;
  ~MoveLock();
  bool Held() const { return held_; }

 private:
  friend vk::Result<MoveLock> TryMoveLock(Context& ctx);
  void Release();
  bool held_ = false;
  std::unique_ptr<FileLock> file_;
  LastingWork::Token lasting_;
};

// Takes the move lock without waiting; a lock not held when someone else has
// it. An error when the lock cannot be taken at all.
vk::Result<MoveLock> TryMoveLock(Context& ctx);

// What recovery keeps for one process: which records it has tried (a record
// it could not finish is tried once per start), and a thread of its own for
// its long work (deleting, comparing), one at a time.
class Recovery {
 public:
  ~Recovery() { Wait(); }
  void Run(std::function<void()> work);
  // Until the work run so far has ended.
  void Wait();
  bool Tried(const std::string& id);
  // True the first time this process asks about the record.
  bool FirstTry(const std::string& id);

 private:
  std::mutex mu_;  // the worker
  std::jthread worker_;
  std::mutex tried_mu_;
  std::set<std::string> tried_;
};

// Finishes or rolls back, from what is on disk, every move that a crash cut
// off, keeping every byte. Skipped while another mover holds the lock (that
// move is alive). Renames happen at once; deletions and comparisons go to
// `ctx.recovery`, holding the lock until they end.
void Recover(Context& ctx);
// The same in the caller, which holds the move lock: a move, move back or
// leftover deletion first finishes what was cut off.
void RecoverHeld(Context& ctx);
// Whether a move is under way or waits to be recovered (the settings folder
// must then stay).
bool Busy(Context& ctx);
// The same for a caller that holds the move lock: whether a record waits.
bool Unfinished(Context& ctx);

// A record of a move or move back not finished yet, as the journal holds it.
struct PendingMove {
  std::string record;     // the journal's file
  std::string operation;  // "move" or "move back"; empty when the record cannot be read
  std::string install;
  std::string dest;
  std::string step;
  std::string reason;   // why recovery could not finish it; empty until it has tried
  std::string ignored;  // why the mover does not act on it; empty when it is the mover's own
};
// Every record, read without the move lock; nothing is recovered or changed.
std::vector<PendingMove> PendingMoves(Context& ctx);

vk::Result<MoveResult> Move(Context& ctx, const std::string& path, const std::string& dest, const ProgressFn& progress);
// Whether the volume of a mount may receive a program.
Status CheckDest(Context& ctx, const std::string& mount);
Status CheckDestVolume(Context& ctx, const std::string& root);
// The first of the names "Moved Programs" offers that nothing holds yet.
vk::Result<std::string> ChooseDest(Context& ctx, const std::string& base);
// The first free name for the source folder during the swap.
std::string AsideName(Files& files, const std::string& source);
Status Robocopy(Context& ctx, const std::string& src, const std::string& dst, std::uint64_t total,
                const std::function<void(double)>& on_percent);
std::string LastLine(std::string_view output);
// Makes the junction through the system itself: no shell sees the names.
Status MakeJunction(Context& ctx, const std::string& link, const std::string& target);
std::string Human(std::uint64_t n);

// --- moving back

vk::Result<MoveResult> MoveBack(Context& ctx, const std::string& path, const ProgressFn& progress);

// --- leftover copies

std::vector<Leftover> Leftovers(Context& ctx);
Status DeleteLeftover(Context& ctx, const std::string& path);
std::vector<std::string> HoldFolders(Context& ctx);

}  // namespace vk::mover
