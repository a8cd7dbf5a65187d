// The snapshots folder: one file per snapshot, `<id>.snap`, each written
// whole under a temporary name and renamed, so a file is always one
// snapshot entire or not there at all.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>

#include "appdir/appdir.h"
#include "base/paths.h"
#include "base/text.h"
#include "snapshots/snapshots.h"

namespace vk::snapshots {
namespace {

constexpr std::string_view kExt = ".snap";

bool Newer(const Heading& a, const Heading& b) {
  const std::int64_t x = a.taken.UnixNanos(), y = b.taken.UnixNanos();
  return x != y ? x > y : a.id > b.id;
}

// The time in seconds, then a hash of the folder and the time to the
// nanosecond: two snapshots share an id only when taken of one folder at once.
std::string NewId(const Snapshot& s) {
  std::string key = s.path;
  key += '\0';
  key += std::to_string(s.taken.UnixNanos());
  const auto hash = static_cast<std::uint32_t>(XXH3_64bits(key.data(), key.size()));
  return Strf("%lld-%08x", static_cast<long long>(s.taken.unix_seconds), hash);
}

}  // namespace

std::string Dir(const Sys& sys) { return path::Join({appdir::Dir(sys), "snapshots"}); }

std::string Store::PathOf(const std::string& id) const {
  std::string name = id;
  name += kExt;
  return path::Join({dir_, name});
}

std::vector<std::pair<std::string, FileInfo>> Store::Entries() const {
  std::vector<std::pair<std::string, FileInfo>> out;
  if (!appdir::Known(dir_)) return out;
  auto listed = files_->List(dir_);
  if (!listed) return out;
  for (FileInfo& e : *listed) {
    if (!e.regular || !e.name.ends_with(kExt)) continue;
    std::string id = e.name.substr(0, e.name.size() - kExt.size());
    if (ValidId(id)) out.emplace_back(std::move(id), std::move(e));
  }
  return out;
}

std::vector<Info> Store::List() const {
  std::vector<Info> out;
  for (auto& [id, e] : Entries()) {
    auto bytes = files_->ReadFile(PathOf(id));
    if (!bytes && NotFound(bytes.error())) continue;  // deleted meanwhile
    Result<Snapshot> s = bytes ? Decode(*bytes) : Fail(bytes.error());
    Info info;
    if (s) {
      s->id = id;
      info = InfoOf(*s);
    } else {
      info.id = id;
      info.taken = Time::FromUnixNanos(e.mtime.UnixNanos());
      info.error = s.error().message;
    }
    info.bytes = e.size;
    out.push_back(std::move(info));
  }
  std::sort(out.begin(), out.end(), [](const Info& a, const Info& b) {
    return Newer({a.id, a.path, a.taken, a.automatic, 0}, {b.id, b.path, b.taken, b.automatic, 0});
  });
  return out;
}

std::vector<Heading> Store::Headings() const {
  std::vector<Heading> out;
  for (auto& [id, e] : Entries()) {
    auto start = files_->ReadFileUpTo(PathOf(id), kHeadingBytes);
    if (!start) continue;
    auto h = DecodeHeading(*start);
    if (!h) continue;
    h->id = id;
    h->bytes = e.size;
    out.push_back(std::move(*h));
  }
  std::sort(out.begin(), out.end(), Newer);
  return out;
}

Result<Snapshot> Store::Load(const std::string& id) const {
  if (!ValidId(id)) return Fail(kBadId);
  if (!appdir::Known(dir_)) return Fail(appdir::kUnknown);
  auto bytes = files_->ReadFile(PathOf(id));
  if (!bytes) return NotFound(bytes.error()) ? Fail(kNoSuchSnapshot) : Fail(bytes.error());
  auto s = Decode(*bytes);
  if (!s) return Fail(Strf("snapshot %s cannot be read: %s", id.c_str(), s.error().message.c_str()));
  s->id = id;
  return s;
}

Status Store::Delete(const std::string& id) const {
  if (!ValidId(id)) return Fail(kBadId);
  if (!appdir::Known(dir_)) return Fail(appdir::kNothingDeleted);
  auto removed = files_->Remove(PathOf(id));
  if (!removed && NotFound(removed.error())) return Fail(kNoSuchSnapshot);
  return removed;
}

Result<Info> Store::Save(Snapshot s) const {
  if (!appdir::Known(dir_)) return Fail(appdir::kNothingSaved);
  TRY_STATUS(files_->MakeDirs(dir_));
  s.id = NewId(s);
  for (int n = 2; Exists(*files_, PathOf(s.id)); ++n) s.id = NewId(s) + "-" + std::to_string(n);
  const std::string bytes = Encode(s);
  TRY_STATUS(files_->SaveFile(PathOf(s.id), bytes));
  Keep(s);
  Info info = InfoOf(s);
  info.bytes = bytes.size();
  return info;
}

void Store::Keep(const Snapshot& saved) const {
  std::vector<Heading> all = Headings();  // newest first
  std::erase_if(all, [&](const Heading& h) { return h.id == saved.id; });
  auto drop = [&](std::vector<Heading>::iterator it) {
    (void)files_->Remove(PathOf(it->id));
    return all.erase(it);
  };
  if (saved.automatic) {
    std::size_t kept = 1;  // the one just saved
    for (auto it = all.begin(); it != all.end();) {
      if (!it->automatic || it->path != saved.path) {
        ++it;
      } else if (kept < kAutomaticKept) {
        ++kept;
        ++it;
      } else {
        it = drop(it);
      }
    }
  }
  // Files without a heading count too, though only their owner deletes them.
  std::uint64_t bytes = 0;
  for (const auto& [id, e] : Entries()) bytes += e.size;
  for (bool automatic : {true, false}) {
    while (bytes > kAllSnapshots) {
      auto oldest = std::find_if(all.rbegin(), all.rend(), [&](const Heading& h) { return h.automatic == automatic; });
      if (oldest == all.rend()) break;
      bytes -= std::min(bytes, oldest->bytes);
      drop(std::next(oldest).base());
    }
  }
}

bool Store::Due(const std::string& folder, const Time& now) const {
  for (const Heading& h : Headings()) {
    if (!h.automatic || h.path != folder) continue;
    const std::int64_t age = NanosBetween(h.taken, now);
    // One from a clock set later than now does not hold the next back.
    if (age >= 0 && age < kAutomaticEvery) return false;
  }
  return true;
}

}  // namespace vk::snapshots
