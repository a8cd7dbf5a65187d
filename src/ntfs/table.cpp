// Reads the file table front to back in large reads, several at once, each
// decoded by the thread that read it, and builds the folder tree from the
// parent references.
//
// A file whose attributes outgrow its record keeps the rest in extension
// records, listed by its $ATTRIBUTE_LIST. Every extension record names its
// base record, so the pass takes an extension's names and size for its base
// without reading the list; the base is checked (in use, same sequence) once
// the pass is over. The table's own extents beyond its first record come the
// same way, from extension records of record 0.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "ntfs/ntfs_internal.h"
#include "ntfs/table_internal.h"

namespace vk::ntfs {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;  // bytes per read
constexpr std::size_t kAlign = 4096;                  // raw drive reads want aligned buffers
constexpr unsigned kMaxThreads = 4;                   // each holds a chunk: more cost more than they gain
constexpr std::uint32_t kAttributeReadonly = 0x1;
constexpr std::uint32_t kAttributeHidden = 0x2;
constexpr std::uint32_t kAttributeReparse = 0x400;
// Offline, recall on open, recall on data access: a placeholder of a file kept online.
constexpr std::uint32_t kAttributesOnlineOnly = 0x0000'1000 | 0x0004'0000 | 0x0040'0000;
constexpr std::uint32_t kTagMountPoint = 0xA000'0003;
constexpr std::uint32_t kTagSymlink = 0xA000'000C;

// A buffer aligned for raw reads.
struct Buffer {
  std::byte* data = nullptr;
  std::size_t size = 0;
  explicit Buffer(std::size_t n)
      : data(static_cast<std::byte*>(::operator new (n, std::align_val_t{kAlign}))), size(n) {}
  ~Buffer() { ::operator delete (data, std::align_val_t{kAlign}); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  std::span<std::byte> Span(std::size_t n) { return {data, n}; }
};

// A sync client's placeholder (OneDrive's among them): IO_REPARSE_TAG_CLOUD and its sixteen kinds.
bool IsCloudTag(std::uint32_t tag) { return (tag & 0xFFFF'0FFF) == 0x9000'001A; }

// As the walker counts links: any reparse point on a folder but a sync
// client's placeholder, which holds its own files, and on a file a name
// surrogate (symbolic links and their kin).
bool IsLinkTag(bool dir, bool tag_known, std::uint32_t tag) {
  if (!tag_known) return true;
  if (dir) return !IsCloudTag(tag);
  return (tag & 0x2000'0000) != 0 || tag == kTagSymlink || tag == kTagMountPoint;
}

// The table's data as a run list placed on the volume.
class Stream {
 public:
  Stream(std::uint64_t volume_size, const Boot& boot)
      : cluster_(boot.cluster_size), clusters_(std::min(boot.total_clusters, volume_size / boot.cluster_size)) {}

  // Appends runs that continue the stream, all or none; an error when one is
  // sparse or lies past the volume, or when together they claim more than the
  // volume holds (one run repeated, each on the volume).
  Status Append(const std::vector<Run>& runs) {
    std::uint64_t total = used_;
    for (const auto& r : runs) {
      if (r.sparse) return Fail("the file table has a hole");
      if (r.cluster > clusters_ || r.length > clusters_ - r.cluster)
        return Fail("the file table lies past the end of the volume");
      if (r.length > clusters_ - total) return Fail("the file table's runs add up to more than the volume holds");
      total += r.length;
    }
    for (const auto& r : runs) {
      runs_.push_back({r, used_ * cluster_});
      used_ += r.length;
    }
    return {};
  }
  std::uint64_t Length() const { return used_ * cluster_; }
  std::uint64_t Clusters() const { return used_; }

  // Where bytes [at, at + n) of the stream lie on the volume.
  struct Piece {
    std::uint64_t offset;
    std::size_t bytes;
  };
  Status Place(std::uint64_t at, std::size_t n, std::vector<Piece>& out) const {
    out.clear();
    auto it =
        std::upper_bound(runs_.begin(), runs_.end(), at, [](std::uint64_t v, const Placed& p) { return v < p.start; });
    if (it == runs_.begin()) return Fail("the file table is shorter than it says");
    --it;
    for (std::size_t done = 0; done < n; ++it) {
      if (it == runs_.end()) return Fail("the file table is shorter than it says");
      std::uint64_t in_run = at + done - it->start;
      std::uint64_t left = it->run.length * cluster_ - in_run;
      auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(left, n - done));
      out.push_back({it->run.cluster * cluster_ + in_run, bytes});
      done += bytes;
    }
    return {};
  }

 private:
  struct Placed {
    Run run;
    std::uint64_t start;  // byte of the stream where the run begins
  };
  std::uint64_t cluster_;
  std::uint64_t clusters_;  // what the volume holds
  std::vector<Placed> runs_;
  std::uint64_t used_ = 0;  // clusters of the runs so far
};

// What an extension record said, kept until its base can be checked.
struct Pending {
  std::uint32_t base = 0;
  std::uint16_t base_sequence = 0;
  std::uint32_t first_link = 0;
  std::uint32_t links = 0;
  bool has_size = false;
  std::uint64_t size = 0;
  std::uint32_t clusters = 0;
};

// What the records are checked against.
struct Limits {
  std::uint32_t records = 0;  // what the table's own record claims
  std::uint64_t cluster = 0;
  std::uint64_t clusters = 0;  // what the volume holds: no file takes more
};

// An extension record of the table itself: a later extent, once its runs decode.
struct Extent {
  std::uint64_t first_vcn = 0;
  std::vector<Run> runs;
};

// The names one chunk of records adds to the table, gathered apart from the
// other chunks': the links' names and the extensions' links count from the
// piece's own start until it joins the table.
struct Piece {
  std::vector<Link> links;
  std::string names;
  std::vector<Pending> pending;
  std::vector<Extent> extents;
  std::int64_t skipped = 0;

  void Clear() {
    links.clear();
    names.clear();
    pending.clear();
    extents.clear();
    skipped = 0;
  }
};

void AddNames(const Limits& limits, std::uint32_t record, const Facts& f, std::span<const std::byte> bytes, Piece& p) {
  for (const auto& n : f.names) {
    std::uint64_t parent = RecordOf(n.parent);
    if (parent >= limits.records) continue;  // names no folder of this table
    // At most 255 units, 3 bytes each: converted here, then appended at
    // once. WTF-8, as the Windows adapter writes names, so the two compare
    // equal. Most names are ASCII, which needs no converting.
    const std::byte* name = bytes.data() + n.at;  // little-endian UTF-16, as NTFS
    char out[3 * 255];
    std::size_t len = 0;
    while (len < n.length && name[2 * len + 1] == std::byte{0} && name[2 * len] < std::byte{0x80}) {
      out[len] = static_cast<char>(name[2 * len]);
      ++len;
    }
    if (len < n.length) {
      char16_t units[255];
      std::memcpy(units, name, std::size_t{2} * n.length);
      len = Utf16ToWtf8(std::u16string_view(units, n.length), out);
    }
    auto at = static_cast<std::uint32_t>(p.names.size());
    p.names.append(out, len);
    p.links.push_back(
        {record, static_cast<std::uint32_t>(parent), at, static_cast<std::uint16_t>(len), SequenceOf(n.parent)});
  }
}

// Decodes one record: its node straight into its place, which no other
// thread writes, and its names into the piece.
void AddRecord(const Limits& limits, std::uint32_t number, RecordState state, const Facts& f,
               std::span<const std::byte> record, Node& n, Piece& p) {
  n = Node{};
  if (state == RecordState::Unused) return;
  std::uint64_t clusters = f.allocated / limits.cluster + (f.allocated % limits.cluster != 0);
  if (state == RecordState::Bad || clusters > limits.clusters) {
    ++p.skipped;
    return;
  }
  if (f.base != 0) {
    std::uint64_t base = RecordOf(f.base);
    if (base >= limits.records || base == number) {
      ++p.skipped;
      return;
    }
    Pending q{static_cast<std::uint32_t>(base),
              SequenceOf(f.base),
              static_cast<std::uint32_t>(p.links.size()),
              0,
              f.has_size,
              f.size,
              static_cast<std::uint32_t>(clusters)};
    AddNames(limits, q.base, f, record, p);
    q.links = static_cast<std::uint32_t>(p.links.size()) - q.first_link;
    p.pending.push_back(q);
    return;
  }
  n.size = f.has_size ? f.size : 0;
  n.mtime = f.mtime;
  n.clusters = static_cast<std::uint32_t>(clusters);
  n.flags = kInUse | kBase;
  n.links = f.sequence;  // until the links are checked
  if (f.dir) n.flags |= kDir;
  if (f.has_size) n.flags |= kSized;
  if (f.attributes & kAttributeReadonly) n.flags |= kReadonly;
  if (f.attributes & kAttributeHidden) n.flags |= kHidden;
  if (f.attributes & kAttributesOnlineOnly) n.flags |= kCloud;
  bool reparse = f.reparse || (f.attributes & kAttributeReparse);
  if ((reparse && IsLinkTag(f.dir, f.tag_known, f.tag)) || f.interix_link) n.flags |= kLink;
  AddNames(limits, number, f, record, p);
}

// Where a piece's links and names go in the table.
struct Slots {
  std::size_t links = 0;
  std::size_t names = 0;
};

// The table as the chunks join it, in the table's order. Handing out records
// (Take) and taking room (Claim) is one chunk's at a time; the decoding and
// the copying (Fill) of several go on at once, each in its own room, and
// room grows (Grow, MakeRoom) only while no chunk is being decoded or copied.
class Builder {
 public:
  // The memory reserved follows `placed`, the records the table's runs on
  // the volume can hold, so a damaged claim cannot ask for more than the
  // volume has.
  Builder(const Limits& limits, std::uint64_t placed, const Boot& boot) : limits_(limits) {
    MakeRoom(placed);
    auto hint = t_->nodes.Room();
    t_->links.Reserve(hint + hint / 8);
    t_->names.Reserve(hint * 16);
    t_->cluster_size = boot.cluster_size;
    t_->serial = static_cast<std::uint32_t>(boot.serial);
  }

  const Limits& Checks() const { return limits_; }
  Node& NodeOf(std::uint32_t number) { return t_->nodes[number]; }

  // Whether the records below `records` have their nodes' room.
  bool HasRoom(std::uint64_t records) const {
    return std::min<std::uint64_t>(records, limits_.records) <= t_->nodes.Room();
  }
  void MakeRoom(std::uint64_t records) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(records, limits_.records));
    t_->nodes.Reserve(n);
  }
  bool Fits(const Piece& p) const {
    return t_->links.Size() + p.links.size() <= t_->links.Room() &&
           t_->names.Size() + p.names.size() <= t_->names.Room();
  }
  void Grow(const Piece& p) {
    t_->links.Reserve(std::max(t_->links.Size() + p.links.size(), 2 * t_->links.Room()));
    t_->names.Reserve(std::max(t_->names.Size() + p.names.size(), 2 * t_->names.Room()));
  }

  // Hands out the next `records` records, whose nodes their chunk's
  // thread writes.
  void Take(std::size_t records) { t_->nodes.Extend(records); }
  // Takes the room of a piece, which Fill copies.
  Result<Slots> Claim(const Piece& p) {
    Table& t = *t_;
    if (t.names.Size() + p.names.size() > 0xFFFF'FFFFu)
      return Fail("the volume has more names than the reader can hold");
    Slots slots{t.links.Extend(p.links.size()), t.names.Extend(p.names.size())};
    for (Pending q : p.pending) {
      q.first_link += static_cast<std::uint32_t>(slots.links);
      pending_.push_back(q);
    }
    t.skipped += p.skipped;
    return slots;
  }
  void Fill(const Piece& p, const Slots& slots) {
    Link* links = t_->links.Data() + slots.links;
    for (std::size_t k = 0; k < p.links.size(); ++k) {
      links[k] = p.links[k];
      links[k].name_at += static_cast<std::uint32_t>(slots.names);
    }
    if (!p.names.empty()) std::memcpy(t_->names.Data() + slots.names, p.names.data(), p.names.size());
  }

  std::shared_ptr<const Table> Finish(unsigned threads) {
    t_->nodes.Resize(limits_.records);  // every record was read, or the read failed before
    CheckExtensions();
    CheckLinks();
    for (Node& n : t_->nodes.Span()) n.links = 0;  // the tree counts them
    BuildTree(*t_, threads);
    return std::move(t_);
  }

 private:
  // An extension belongs to its base only while the base is in use with the
  // sequence number the extension names; otherwise it is left over from a
  // file since deleted, or the two were read at different moments.
  void CheckExtensions() {
    for (const auto& p : pending_) {
      Node& base = t_->nodes[p.base];
      bool ok = (base.flags & kBase) && base.links == p.base_sequence;
      if (!ok) {
        ++t_->skipped;
        for (std::uint32_t k = 0; k < p.links; ++k) t_->links[p.first_link + k].record = kDead;
        continue;
      }
      if (p.has_size && !(base.flags & kSized)) {
        base.size = p.size;
        base.clusters = p.clusters;
        base.flags |= kSized;
      }
    }
    pending_.clear();
    pending_.shrink_to_fit();
  }

  // A name counts when it is a user file's in a real folder of this moment:
  // not a metafile's, nor one below $Extend, nor one naming a folder since
  // deleted and its record used again.
  void CheckLinks() {
    const auto& nodes = t_->nodes;
    for (auto& l : t_->links.Span()) {
      if (l.record == kDead) continue;
      const Node& parent = nodes[l.parent];
      bool ok = l.record >= kFirstUserRecord && (nodes[l.record].flags & kBase) && l.record != l.parent &&
                (l.parent >= kFirstUserRecord || l.parent == kRootRecord) && (parent.flags & kBase) &&
                (parent.flags & kDir) && !(parent.flags & kLink) && parent.links == l.parent_sequence;
      if (!ok) l.record = kDead;
    }
  }

  std::shared_ptr<Table> t_ = std::make_shared<Table>();
  Limits limits_;
  std::vector<Pending> pending_;
};

// What an exception thrown while reading says, as an error value.
Error Thrown(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::bad_alloc&) {
    return Error{"not enough memory to read the file table"};
  } catch (const std::exception& x) {
    return Error{std::string("reading the file table failed: ") + x.what()};
  } catch (...) {
    return Error{"reading the file table failed"};
  }
}

// Reads the table's records front to back into the builder. Several threads
// each take the next chunk, read it and decode it while its bytes are still
// in that thread's cache; the chunks join the table in the table's order, so
// the table is the one a single thread would build. Chunks are taken up to
// `readable`, which grows as the chunks joined meet further extents of the
// table. The first failure in the table's order (a read, the decoding, an
// exception) is the answer and stops the rest.
class RecordReader {
 public:
  RecordReader(RawVolume& volume, const Boot& boot, Stream& stream, std::uint32_t records, Builder& builder,
               const ReadOptions& options)
      : volume_(volume),
        stream_(stream),
        builder_(builder),
        options_(options),
        sector_(volume.SectorSize()),
        record_size_(boot.record_size),
        table_bytes_(std::uint64_t{records} * boot.record_size),
        chunk_(std::max(kChunk / record_size_ * record_size_, std::size_t{boot.cluster_size})),
        readable_(ReadableEnd()) {}

  Status Run(unsigned threads) {
    auto chunks = (table_bytes_ + chunk_ - 1) / chunk_;
    threads = static_cast<unsigned>(std::clamp<std::uint64_t>(chunks, 1, threads));
    std::vector<std::unique_ptr<Worker>> workers;
    workers.reserve(threads);
    ready_.assign(kPieces * threads, nullptr);
    for (unsigned i = 0; i < threads; ++i) workers.push_back(std::make_unique<Worker>(chunk_, ready_.size()));
    {
      // Fewer threads, if the system gives no more, do the same work.
      std::vector<std::jthread> helpers;
      try {
        for (unsigned i = 1; i < threads; ++i) helpers.emplace_back([this, w = workers[i].get()] { Work(*w); });
      } catch (const std::system_error&) {
      }
      Work(*workers[0]);
    }
    return std::move(status_);
  }

 private:
  struct Chunk {
    std::uint64_t index = 0;
    std::uint64_t at = 0;
    std::size_t bytes = 0;
    std::size_t records = 0;  // those of the table it holds
  };
  // A chunk decoded, waiting for those before it to join the table.
  struct Decoded {
    Chunk chunk;
    Piece piece;
    Status status;
    Slots slots;
    bool free = true;
  };
  // A thread's own buffer and pieces, used again chunk after chunk: it
  // decodes into one while the other waits its turn.
  static constexpr std::size_t kPieces = 2;
  struct Worker {
    Worker(std::size_t chunk, std::size_t in_flight) : buf(chunk) { joined.reserve(in_flight); }
    Buffer buf;
    Facts facts;
    std::vector<Stream::Piece> places;
    Decoded decoded[kPieces];
    std::vector<Decoded*> joined;  // by this thread, to copy
  };

  // Reads end on a sector boundary, so the last may run past the table's
  // last record (never past its last cluster). Where the runs known so far
  // end inside a record (clusters smaller than records), that record waits
  // for the extent that holds its rest.
  std::uint64_t ReadableEnd() const {
    std::uint64_t end = (table_bytes_ + sector_ - 1) / sector_ * sector_;
    return std::min(end, stream_.Length() / record_size_ * record_size_);
  }

  void Work(Worker& w) {
    try {
      for (std::size_t k = 0;; k = (k + 1) % kPieces) {
        Decoded& d = w.decoded[k];
        if (!Take(d)) return;
        try {
          d.status = Decode(d.chunk, w, d.piece);
        } catch (...) {
          d.status = Fail(Thrown(std::current_exception()));
        }
        Hand(d, w.joined);
      }
    } catch (...) {
      std::lock_guard lock(mu_);
      End(Fail(Thrown(std::current_exception())));
    }
  }

  // The next chunk into `d` once `d` is free and a chunk can be read; false
  // when none is left.
  bool Take(Decoded& d) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] {
      return over_ || (d.free && (next_at_ >= table_bytes_ || next_at_ < readable_ || joined_ == taken_));
    });
    if (over_ || next_at_ >= table_bytes_) return false;
    if (next_at_ >= readable_) {  // and no chunk taken can extend the table
      End(Fail("the file table is shorter than it says"));
      return false;
    }
    Chunk& c = d.chunk;
    c.index = taken_++;
    c.at = next_at_;
    c.bytes = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, readable_ - next_at_));
    c.records = static_cast<std::size_t>(
        std::min<std::uint64_t>(c.bytes / record_size_, builder_.Checks().records - c.at / record_size_));
    next_at_ += c.bytes;
    builder_.Take(c.records);
    d.free = false;
    ++busy_;
    return true;
  }

  Status Decode(const Chunk& c, Worker& w, Piece& piece) {
    {
      std::lock_guard lock(mu_);
      TRY_STATUS(stream_.Place(c.at, c.bytes, w.places));
    }
    auto bytes = w.buf.Span(c.bytes);
    std::size_t filled = 0;
    for (const auto& p : w.places) {
      TRY_STATUS(volume_.Read(p.offset, bytes.subspan(filled, p.bytes)));
      filled += p.bytes;
    }
    if (options_.before_chunk) {
      std::lock_guard lock(mu_);  // the test's call need not be thread-safe
      options_.before_chunk();
    }
    const Limits& limits = builder_.Checks();
    const Facts& f = w.facts;
    piece.Clear();
    for (std::size_t k = 0; k < c.records; ++k) {
      auto n = static_cast<std::uint32_t>(c.at / record_size_ + k);
      auto rec = bytes.subspan(k * record_size_, record_size_);
      RecordState state = ParseRecord(rec, n, w.facts);
      // A later extent of the table itself begins where the runs known so far end.
      if (state == RecordState::InUse && f.base != 0 && RecordOf(f.base) == 0 && f.first_vcn != 0)
        if (auto more = DecodeRuns(f.runs)) piece.extents.push_back({f.first_vcn, std::move(*more)});
      AddRecord(limits, n, state, f, rec, builder_.NodeOf(n), piece);
    }
    return {};
  }

  // Hands in a decoded chunk. Whoever hands in the next chunk due adds it,
  // and those after it that are in, to the table, one thread at a time, and
  // then copies their pieces.
  void Hand(Decoded& d, std::vector<Decoded*>& joined) {
    std::unique_lock lock(mu_);
    --busy_;
    ready_[d.chunk.index % ready_.size()] = &d;
    cv_.notify_all();
    if (joining_) return;  // that thread takes this one too
    joining_ = true;
    joined.clear();
    while (!over_) {
      Decoded* next = ready_[joined_ % ready_.size()];
      if (!next || next->chunk.index != joined_) break;
      ready_[joined_ % ready_.size()] = nullptr;
      Status s = std::move(next->status);
      if (s) {
        try {
          s = Claim(next->piece, next->slots, lock);
        } catch (...) {
          s = Fail(Thrown(std::current_exception()));
        }
      }
      if (!s) {
        End(std::move(s));
        break;
      }
      ++joined_;
      if (next->chunk.at + next->chunk.bytes >= table_bytes_) over_ = true;
      joined.push_back(next);
    }
    joining_ = false;
    if (joined.empty()) return;
    ++busy_;
    cv_.notify_all();
    lock.unlock();
    for (Decoded* j : joined) builder_.Fill(j->piece, j->slots);
    lock.lock();
    --busy_;
    for (Decoded* j : joined) j->free = true;
    cv_.notify_all();
  }

  // A chunk's turn: its room taken, the table's further extents it found
  // added. Room grows once no other chunk is being decoded or copied.
  Status Claim(const Piece& piece, Slots& slots, std::unique_lock<std::mutex>& lock) {
    auto quiet = [&] { cv_.wait(lock, [&] { return busy_ == 0; }); };
    if (!builder_.Fits(piece)) {
      quiet();
      builder_.Grow(piece);
    }
    slots = TRY(builder_.Claim(piece));
    for (const auto& e : piece.extents) {
      if (e.first_vcn != stream_.Clusters() || !stream_.Append(e.runs)) continue;
      std::uint64_t readable = ReadableEnd();
      if (!builder_.HasRoom(readable / record_size_)) {
        quiet();
        builder_.MakeRoom(readable / record_size_);
      }
      readable_ = readable;
    }
    return {};
  }

  // With the lock held.
  void End(Status s) {
    if (over_) return;
    over_ = true;
    status_ = std::move(s);
    cv_.notify_all();
  }

  RawVolume& volume_;
  Stream& stream_;
  Builder& builder_;
  const ReadOptions& options_;
  const std::uint32_t sector_;
  const std::size_t record_size_;
  const std::uint64_t table_bytes_;
  const std::size_t chunk_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t readable_;
  std::uint64_t next_at_ = 0;    // where the next chunk taken begins
  std::uint64_t taken_ = 0;      // chunks taken
  std::uint64_t joined_ = 0;     // chunks in the table
  std::vector<Decoded*> ready_;  // chunks decoded and not yet joined, by their index
  bool joining_ = false;         // a thread is adding the chunks due
  unsigned busy_ = 0;            // threads decoding or copying
  bool over_ = false;
  Status status_;
};

Result<std::shared_ptr<const Table>> Read(RawVolume& volume, const ReadOptions& options) {
  std::uint32_t sector = volume.SectorSize();
  if (sector == 0 || (sector & (sector - 1)) != 0 || sector > kAlign)
    return Fail("the volume gives an odd sector size");
  Boot boot;
  {
    Buffer bytes(std::max<std::size_t>(sector, 512));
    if (volume.Size() < bytes.size) return Fail("not an NTFS volume");
    TRY_STATUS(volume.Read(0, bytes.Span(bytes.size)));
    boot = TRY(ParseBoot(bytes.Span(bytes.size)));
  }
  if (boot.cluster_size % sector != 0) return Fail("the volume's sectors do not divide its clusters");
  if (volume.Size() / boot.cluster_size < boot.total_clusters) return Fail("the volume is shorter than it says");

  // Record 0 describes the table itself.
  const std::size_t record_size = boot.record_size;
  std::uint64_t claimed = 0;
  std::vector<Run> runs;
  {
    Buffer first(std::max<std::size_t>(record_size, boot.cluster_size));
    std::uint64_t mft_at = boot.mft_cluster * boot.cluster_size;
    if (mft_at > volume.Size() || volume.Size() - mft_at < first.size)
      return Fail("the file table lies past the end of the volume");
    TRY_STATUS(volume.Read(mft_at, first.Span(first.size)));
    Facts facts;
    if (ParseRecord(first.Span(record_size), 0, facts) != RecordState::InUse || facts.runs.empty() || facts.base != 0 ||
        !facts.has_size)
      return Fail("the file table's own record is damaged");
    claimed = facts.size;
    runs = TRY(DecodeRuns(facts.runs));
  }
  if (runs.empty() || runs.front().sparse || runs.front().cluster != boot.mft_cluster)
    return Fail("the boot sector and the file table's own record place the table apart");
  if (claimed / record_size > 0xFFFF'FFF0u) return Fail("the file table is larger than the reader can hold");
  auto records = static_cast<std::uint32_t>(claimed / record_size);
  // The root and the metafiles before it, at the least.
  if (records <= kRootRecord) return Fail("the file table's own record is damaged");
  Stream stream(volume.Size(), boot);
  TRY_STATUS(stream.Append(runs));
  std::uint64_t clusters = std::min(boot.total_clusters, volume.Size() / boot.cluster_size);
  Builder builder({records, boot.cluster_size, clusters}, stream.Length() / record_size, boot);
  unsigned threads =
      options.threads != 0 ? options.threads : std::clamp(std::thread::hardware_concurrency(), 2u, kMaxThreads);
  TRY_STATUS(RecordReader(volume, boot, stream, records, builder, options).Run(threads));
  return builder.Finish(threads);
}

}  // namespace

std::int64_t Skipped(const Table& table) { return table.skipped; }
std::size_t RecordCount(const Table& table) { return table.nodes.Size(); }

Result<std::shared_ptr<const Table>> ReadTable(RawVolume& volume) { return ReadTable(volume, ReadOptions{}); }

Result<std::shared_ptr<const Table>> ReadTable(RawVolume& volume, const ReadOptions& options) {
  try {
    return Read(volume, options);
  } catch (...) {
    return Fail(Thrown(std::current_exception()));
  }
}

}  // namespace vk::ntfs
