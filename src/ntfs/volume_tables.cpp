#include "ntfs/volume_tables.h"

#include <algorithm>

#include "base/text.h"
#include "ntfs/ntfs.h"
#include "platform/clock.h"
#include "platform/elevation.h"
#include "platform/rawvolume.h"
#include "platform/volumes.h"

namespace vk::ntfs {
namespace {

bool Expired(const auto& entry, const Time& now) {
  auto age = NanosBetween(entry.read_at, now);
  return age < 0 || age >= std::chrono::nanoseconds(kTableLife).count();
}

// Whether the folder holds fewer entries than `limit`, or is not in the table at all.
bool Small(Files& table, const std::string& folder, std::int64_t limit) {
  std::int64_t n = 0;
  auto walked = table.Walk(folder, WalkOrder::Any, [&](const std::string&, const FileInfo&, const Error*) {
    return ++n >= limit ? WalkStep::Stop : WalkStep::Continue;
  });
  return !walked || n < limit;
}

}  // namespace

void VolumeTables::StartExpiring() {
  if (expiry_) return;
  expiry_.emplace(kTableLife, [this] {
    std::lock_guard lock(mu_);
    Time now = sys_.clock->Now();
    std::erase_if(entries_, [&](const Entry& e) { return Expired(e, now); });
    return true;
  });
}

std::optional<storage::TableView> VolumeTables::TableFor(const std::string& path) {
  if (!sys_.raw_volumes || !sys_.volumes || !sys_.elevation || !sys_.clock || !sys_.elevation->IsAdmin()) return {};
  std::string volume = sys_.volumes->VolumeName(path);
  if (volume.size() != 2 || volume[1] != ':') return {};  // drive letters only; no shares
  std::string root = sys_.volumes->Root(volume);
  DriveType type = sys_.volumes->TypeOf(root);
  if (type != DriveType::Fixed && type != DriveType::Removable) return {};
  auto fs = sys_.volumes->FileSystem(root);
  if (!fs || !IEquals(*fs, "NTFS")) return {};

  std::lock_guard lock(mu_);
  auto raw = sys_.raw_volumes->Open("\\\\.\\" + volume);
  if (!raw) return {};
  auto at = sys_.clock->Now();
  auto journal_now = (*raw)->JournalPosition();
  std::optional<std::uint64_t> journal = journal_now ? std::optional(*journal_now) : std::nullopt;
  std::erase_if(entries_, [&](const Entry& e) { return Expired(e, at); });
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return IEquals(e.volume, volume); });
  if (it != entries_.end() && it->journal != journal) {
    // The drive changed since the read, which on a system drive is every few
    // seconds. A folder the read found small is walked: fresh, and quicker
    // than reading the whole table again. The read stays for the next call.
    if (Small(*TableFiles(it->table, root), path, walk_below_)) return {};
    entries_.erase(it);
    it = entries_.end();
  }
  if (it == entries_.end()) {
    auto table = ReadTable(**raw);
    if (!table) return {};
    entries_.push_back({volume, *table, at, journal});
    it = entries_.end() - 1;
    StartExpiring();
  }
  return storage::TableView{std::shared_ptr<Files>(TableFiles(it->table, root)), Skipped(*it->table)};
}

}  // namespace vk::ntfs
