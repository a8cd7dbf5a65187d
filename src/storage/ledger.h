#pragma once
// Each file once: a file with several names (hard links) counts in an answer
// at the name that a single walk of the answered folder, in byte order of
// names, meets first. The folders of an answer are walked side by side, each
// in name order, so a walk counts a file at the first of its names that it
// meets itself; once every walk has ended, the ledger says what to take back
// from the walks whose name was not the first of all. The answer is thereby
// the same whatever order the walks ran in.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace vk::storage {

// Where a name stands in the single walk: the walk that met it (one per entry
// of the answered folder, or a piece split off one, see Pieces), then its
// place in that walk.
struct Place {
  std::uint32_t walk = 0;
  std::uint64_t seq = 0;
  friend auto operator<=>(const Place&, const Place&) = default;
};

// What files add to an answer.
struct Amount {
  std::int64_t size = 0;
  std::int64_t allocated = 0;  // on disk; nothing for data that is online only
  std::int64_t cloud = 0;      // the size of files whose data is online only
  std::int64_t files = 0;
  Amount& operator+=(const Amount& o) {
    size += o.size;
    allocated += o.allocated;
    cloud += o.cloud;
    files += o.files;
    return *this;
  }
  friend Amount operator-(const Amount& a, const Amount& b) {
    return {a.size - b.size, a.allocated - b.allocated, a.cloud - b.cloud, a.files - b.files};
  }
  friend bool operator==(const Amount&, const Amount&) = default;
};

// One file as an answer counts it.
inline Amount AmountOf(const FileInfo& f) {
  const auto size = static_cast<std::int64_t>(f.size);
  return {size, f.cloud ? 0 : static_cast<std::int64_t>(f.allocated), f.cloud ? size : 0, 1};
}

// Whether the entry may be a file with other names: its source tells which
// file it is, and does not tell that it has only the one name.
inline bool MayShare(const FileInfo& f) { return !f.dir && !f.link && f.id.Known() && f.links != 1; }

// `Slot` says, in the answer's own terms, where a walk counted a name.
template <class Slot>
class Ledger {
 public:
  explicit Ledger(Files& files) : files_(files) {}
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // Meets one name of a file that MayShare. True when the walk counts it now:
  // the walk (`at.walk`) has not met another name of it before. `path` gives
  // the name's path, asked for only when the figures must be read from the
  // file itself (a listing that does not know a file's names may hold a size
  // from before the file was last written through another name).
  template <class PathFn>
  bool Meet(const FileInfo& f, Place at, const Slot& slot, PathFn&& path) {
    Shard& s = shards_[Hash(f.id) % kShards];
    std::lock_guard lock(s.mu);
    Record& r = s.Find(f.id);
    if (!r.used) {
      r.used = true;
      r.first = Claim{at, AmountOf(f), slot};
      return true;
    }
    if (r.extra < 0) {
      r.extra = static_cast<std::int32_t>(s.extras.size());
      Extra e;
      if (f.links == 0 && !f.cloud)
        if (auto read = files_.Figures(path()); read && read->regular) e.truth = AmountOf(*read);
      s.extras.push_back(std::move(e));
    }
    Extra& e = s.extras[static_cast<std::size_t>(r.extra)];
    if (r.first.at.walk == at.walk) return false;
    for (const Claim& c : e.claims)
      if (c.at.walk == at.walk) return false;
    e.claims.push_back(Claim{at, AmountOf(f), slot});
    return true;
  }

  // The figures read from the file itself, once a second name of it was met there.
  std::optional<Amount> Truth(const FileId& id) const {
    const Shard& s = shards_[Hash(id) % kShards];
    std::lock_guard lock(s.mu);
    const Record* r = s.Peek(id);
    if (!r || r->extra < 0) return std::nullopt;
    return s.extras[static_cast<std::size_t>(r->extra)].truth;
  }

  // What to change, once every walk has ended, so that each file counts once,
  // at its first name, with the figures read from the file where they were.
  // `before` orders places as the single walk meets them.
  struct Fix {
    Slot slot;
    Place at;
    Amount delta;
  };
  template <class Before = std::less<Place>>
  std::vector<Fix> Fixes(const Before& before = {}) const {
    std::vector<Fix> out;
    for (const Shard& s : shards_) {
      for (const Record& r : s.cells) {
        if (!r.used || r.extra < 0) continue;
        const Extra& e = s.extras[static_cast<std::size_t>(r.extra)];
        std::vector<const Claim*> claims{&r.first};
        for (const Claim& c : e.claims) claims.push_back(&c);
        const Claim* first = *std::min_element(claims.begin(), claims.end(),
                                               [&](const Claim* a, const Claim* b) { return before(a->at, b->at); });
        const Amount truth = e.truth.value_or(first->counted);
        if (truth != first->counted) out.push_back({first->slot, first->at, truth - first->counted});
        for (const Claim* c : claims)
          if (c != first) out.push_back({c->slot, c->at, Amount{} - c->counted});
      }
    }
    return out;
  }

 private:
  static constexpr std::size_t kShards = 32;

  struct Claim {
    Place at;
    Amount counted;
    Slot slot;
  };
  // Only files met under a second name need more than their first claim.
  struct Extra {
    std::vector<Claim> claims;  // of other walks, one each
    std::optional<Amount> truth;
  };
  struct Record {
    FileId id;
    bool used = false;
    std::int32_t extra = -1;
    Claim first;
  };
  // An open-addressed table: one record per file, with no allocation of its own.
  struct Shard {
    mutable std::mutex mu;
    std::vector<Record> cells;
    std::size_t count = 0;
    std::vector<Extra> extras;

    Record& Find(const FileId& id) {
      if ((count + 1) * 10 > cells.size() * 7) Grow();
      Record& r = Locate(cells, id);
      if (!r.used) {
        r.id = id;
        ++count;
      }
      return r;
    }
    const Record* Peek(const FileId& id) const {
      if (cells.empty()) return nullptr;
      const Record& r = Locate(const_cast<std::vector<Record>&>(cells), id);
      return r.used ? &r : nullptr;
    }
    static Record& Locate(std::vector<Record>& cells, const FileId& id) {
      const std::size_t mask = cells.size() - 1;
      std::size_t i = (Hash(id) / kShards) & mask;
      while (cells[i].used && cells[i].id != id) i = (i + 1) & mask;
      return cells[i];
    }
    void Grow() {
      std::vector<Record> bigger(std::max<std::size_t>(64, cells.size() * 2));
      for (Record& r : cells)
        if (r.used) Locate(bigger, r.id) = std::move(r);
      cells = std::move(bigger);
    }
  };

  static std::size_t Hash(const FileId& id) {
    std::uint64_t h = id.file * 0x9E3779B97F4A7C15ull ^ (id.volume + 0x632BE59BD9B4E019ull);
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
  }

  Files& files_;
  std::array<Shard, kShards> shards_;
};

// For answers that only add up: no place to correct but the total.
struct Anywhere {};

}  // namespace vk::storage
