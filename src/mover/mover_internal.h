#pragma once
// The mover's own parts that only its files and its tests use: the journal of
// moves under way, the markers beside the moved copies, the proof that a copy
// may go, and what recovery does with all of it.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mover/mover.h"

namespace vk::mover {

// One move or move back under way, as written to the settings folder before
// each step that cannot be taken back.
struct JournalEntry {
  std::string file;       // where it is kept; not part of the record
  std::string id;         // random, shared with the marker of `dest`
  std::string operation;  // kMoveOperation or kMoveBackOperation
  std::string install;    // the install path
  std::string dest;       // a move: the new folder; a move back: the folder on the other drive
  std::string aside;      // a move: the source's aside name, once the swap begins
  std::string step;       // kStepCopying, kStepSwapping or kStepCleaning
  std::string keep;       // at kStepCleaning: which copy stays, kKeepInstall or kKeepDest
  std::string reason;     // why recovery could not finish, in the user's words
  // Not part of the record: why it is not acted on, empty when it is the mover's own.
  std::string distrust;
};

inline constexpr const char* kMoveOperation = "move";
inline constexpr const char* kMoveBackOperation = "move back";
// Copying: the install is untouched (a move) or its junction may be gone (a move back).
inline constexpr const char* kStepCopying = "copying";
// The copy is verified and the source is about to be renamed aside (a move only).
inline constexpr const char* kStepSwapping = "swapping";
// One copy was proven to hold the other's files and stays; the other is being deleted.
inline constexpr const char* kStepCleaning = "cleaning";
// The folder at the install path stays (a move rolled back, a move back done).
inline constexpr const char* kKeepInstall = "install";
// The folder on the other drive stays behind the junction (a move done, a move back rolled back).
inline constexpr const char* kKeepDest = "dest";

inline constexpr const char* kJournalFolder = "moves";
inline constexpr const char* kMarkerFolder = ".veskari";

std::string JournalText(const JournalEntry& e);
std::optional<JournalEntry> ParseJournal(std::string_view text);

// Every record in the settings folder, the ones not to act on included
// (with `distrust` set); none without a settings folder.
std::vector<JournalEntry> ReadJournal(Context& ctx);
// Only the records the mover wrote itself, as their markers confirm.
std::vector<JournalEntry> TrustedJournal(Context& ctx);
// Why a record is not the mover's own; empty when it is.
std::string Distrust(Context& ctx, const JournalEntry& e);
// Writes the entry durably, choosing its file the first time.
Status WriteJournal(Context& ctx, JournalEntry& e);
// Records that one copy stays and the other goes; nothing may be deleted unless this succeeds.
Status WriteDecision(Context& ctx, JournalEntry& e, const char* keep);
void DropJournal(Context& ctx, const JournalEntry& e);
// The cleaned folders that records name (install paths, new folders, aside
// names, folders on other drives), whoever wrote the record.
std::vector<std::string> JournaledFolders(Context& ctx);
// Whether a record the mover wrote names the folder: a move or move back of
// it is not finished yet.
bool StillFinishing(Context& ctx, const std::string& folder);
// 128 random bits in hex.
Result<std::string> NewId(Context& ctx);

// What sits beside a moved copy in "Moved Programs\.veskari\<name>.json":
// that this folder is a program's only copy, for every account of the machine.
struct Marker {
  std::string id;
  std::string install;
  std::string operation;
};
std::string MarkerPath(const std::string& dest);
std::optional<Marker> ReadMarker(Context& ctx, const std::string& dest);
// Written and flushed; the marker folder is made, and protected when elevated.
Status WriteMarker(Context& ctx, const std::string& dest, const Marker& m);
// Removes the marker, then the marker folder and "Moved Programs" once empty.
void DropMarker(Context& ctx, const std::string& dest);
// The folders the markers under one "Moved Programs" folder name.
std::vector<std::string> MarkedFolders(Context& ctx, const std::string& hold);
// Writes the missing marker of every install moved before markers existed.
void AdoptMoves(Context& ctx, const std::vector<Install>& installs);
// Whether `dest` is "<volume root>\Moved Programs\<name>" exactly.
bool InHoldFolder(Context& ctx, const std::string& dest);

// Whether `kept` holds every file of `going` whole (HoldsContent), links
// where it has links; the two must be real, different folders, neither inside
// the other. A `going` that is not there holds nothing.
bool HoldsAllOf(Files& files, const std::string& kept, const std::string& going);
// Deletes `going` once HoldsAllOf proves it may go.
Status DeleteHeld(Context& ctx, const std::string& kept, const std::string& going);

// Whether two paths name one folder: by identity, else by their words.
bool SameFolder(Context& ctx, const std::string& a, const std::string& b);
// The folders nothing may offer or delete: junction targets of installs,
// folders that records or markers name, and the marker folder. By identity,
// and by their words in lower case too, where a target cannot be looked up
// as written (a file system that minds letter case).
struct Protected {
  std::set<FileId> ids;
  std::set<std::string> words;
};
Protected ProtectedFolders(Context& ctx);

// "close these first: " and the names of the programs running from a folder.
std::string CloseThese(const std::vector<std::string>& running);

// The steps of recovery for one entry: putting an install path back at once,
// then finishing or rolling back, which may take long.
void PutBack(Context& ctx, JournalEntry& e);
void Finish(Context& ctx, JournalEntry& e);

}  // namespace vk::mover
