#pragma once
// The mover's own parts that only its files and its tests use: the journal of
// moves under way and what recovery does with it.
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
  std::string operation;  // kMoveOperation or kMoveBackOperation
  std::string install;    // the install path
  std::string dest;       // a move: the new folder; a move back: the folder on the other drive
  std::string aside;      // a move: the source's aside name, once the swap begins
  std::string step;       // kStepCopying, kStepSwapping or kStepCleaning
  std::string reason;     // why recovery could not finish, in the user's words
};

inline constexpr const char* kMoveOperation = "move";
inline constexpr const char* kMoveBackOperation = "move back";
// Copying: the install is untouched (a move) or its junction may be gone (a move back).
inline constexpr const char* kStepCopying = "copying";
// The copy is verified and the source is about to be renamed aside (a move only).
inline constexpr const char* kStepSwapping = "swapping";
// The new place is verified; the old copy is being deleted.
inline constexpr const char* kStepCleaning = "cleaning";

inline constexpr const char* kJournalFolder = "moves";
inline constexpr const char* kLockFile = "move.lock";

std::string JournalText(const JournalEntry& e);
std::optional<JournalEntry> ParseJournal(std::string_view text);

// The entries in the settings folder; none without one.
std::vector<JournalEntry> ReadJournal(Context& ctx);
// Writes the entry durably, choosing its file the first time.
Status WriteJournal(Context& ctx, JournalEntry& e);
void DropJournal(Context& ctx, const JournalEntry& e);
// The lower-case folders that entries name: install paths, new folders,
// aside names and folders on other drives.
std::set<std::string> JournaledFolders(Context& ctx);

// "close these first: " and the names of the programs running from a folder.
std::string CloseThese(const std::vector<std::string>& running);

// Whether two folders hold the same files, with the same sizes and bytes.
bool SameTree(Files& files, const std::string& a, const std::string& b);

// The steps of recovery for one entry: putting an install path back at once,
// then finishing or rolling back, which may take long.
void PutBack(Context& ctx, JournalEntry& e);
void Finish(Context& ctx, JournalEntry& e);

}  // namespace vk::mover
