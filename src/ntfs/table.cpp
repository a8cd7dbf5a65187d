// Reads the file table front to back in large reads, while the records read
// before are decoded, and builds the folder tree from the parent references.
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
#include <mutex>
#include <new>
#include <thread>

#include "base/text.h"
#include "ntfs/ntfs_internal.h"
#include "ntfs/table_internal.h"

namespace vk::ntfs {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;  // bytes per read
constexpr std::size_t kAlign = 4096;                  // raw drive reads want aligned buffers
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

class Builder {
 public:
  // `records` is what the table's own record claims; the memory reserved
  // follows `placed`, the records its runs on the volume can hold, so a
  // damaged claim cannot ask for more than the volume has. `clusters` is
  // what the volume holds: no file takes more.
  Builder(std::uint32_t records, std::uint64_t placed, const Boot& boot, std::uint64_t clusters)
      : records_(records), cluster_(boot.cluster_size), clusters_(clusters) {
    auto hint = static_cast<std::size_t>(std::min<std::uint64_t>(records, placed));
    t_->nodes.reserve(hint);
    sequences_.reserve(hint);
    t_->links.reserve(hint + hint / 8);
    t_->names.reserve(hint * 16);
    t_->cluster_size = boot.cluster_size;
    t_->serial = static_cast<std::uint32_t>(boot.serial);
  }

  Status Add(std::uint32_t number, RecordState state, const Facts& f, std::span<const std::byte> record) {
    if (number >= t_->nodes.size()) {
      t_->nodes.resize(std::size_t{number} + 1);
      sequences_.resize(std::size_t{number} + 1);
    }
    if (state == RecordState::Unused) return {};
    std::uint64_t clusters = f.allocated / cluster_ + (f.allocated % cluster_ != 0);
    if (state == RecordState::Bad || clusters > clusters_) {
      ++t_->skipped;
      return {};
    }
    if (f.base != 0) {
      std::uint64_t base = RecordOf(f.base);
      if (base >= records_ || base == number) {
        ++t_->skipped;
        return {};
      }
      Pending p{static_cast<std::uint32_t>(base),
                SequenceOf(f.base),
                static_cast<std::uint32_t>(t_->links.size()),
                0,
                f.has_size,
                f.size,
                static_cast<std::uint32_t>(clusters)};
      TRY_STATUS(AddNames(p.base, f, record));
      p.links = static_cast<std::uint32_t>(t_->links.size()) - p.first_link;
      pending_.push_back(p);
      return {};
    }
    Node& n = t_->nodes[number];
    n.size = f.has_size ? f.size : 0;
    n.mtime = f.mtime;
    n.clusters = static_cast<std::uint32_t>(clusters);
    n.flags = kInUse | kBase;
    sequences_[number] = f.sequence;
    if (f.dir) n.flags |= kDir;
    if (f.has_size) n.flags |= kSized;
    if (f.attributes & kAttributeReadonly) n.flags |= kReadonly;
    if (f.attributes & kAttributeHidden) n.flags |= kHidden;
    if (f.attributes & kAttributesOnlineOnly) n.flags |= kCloud;
    bool reparse = f.reparse || (f.attributes & kAttributeReparse);
    if ((reparse && IsLinkTag(f.dir, f.tag_known, f.tag)) || f.interix_link) n.flags |= kLink;
    return AddNames(number, f, record);
  }

  std::shared_ptr<const Table> Finish() {
    t_->nodes.resize(records_);  // every record was read, or the read failed before
    sequences_.resize(records_);
    CheckExtensions();
    CheckLinks();
    sequences_ = {};  // no longer needed, and the tree needs room
    BuildTree(*t_);
    return std::move(t_);
  }

 private:
  Status AddNames(std::uint32_t record, const Facts& f, std::span<const std::byte> bytes) {
    for (const auto& n : f.names) {
      std::uint64_t parent = RecordOf(n.parent);
      if (parent >= records_) continue;  // names no folder of this table
      // At most 255 units, 3 bytes each: converted here, then appended at
      // once. WTF-8, as the Windows adapter writes names, so the two compare equal.
      char16_t units[255];
      std::memcpy(units, bytes.data() + n.at, std::size_t{2} * n.length);  // little-endian, as NTFS
      char out[3 * 255];
      std::size_t len = Utf16ToWtf8(std::u16string_view(units, n.length), out);
      std::size_t at = t_->names.size();
      if (at + len > 0xFFFF'FFFFu) return Fail("the volume has more names than the reader can hold");
      t_->names.append(out, len);
      t_->links.push_back({record, static_cast<std::uint32_t>(parent), static_cast<std::uint32_t>(at),
                           static_cast<std::uint16_t>(len), SequenceOf(n.parent)});
    }
    return {};
  }

  // An extension belongs to its base only while the base is in use with the
  // sequence number the extension names; otherwise it is left over from a
  // file since deleted, or the two were read at different moments.
  void CheckExtensions() {
    for (const auto& p : pending_) {
      Node& base = t_->nodes[p.base];
      bool ok = (base.flags & kBase) && sequences_[p.base] == p.base_sequence;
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
    for (auto& l : t_->links) {
      if (l.record == kDead) continue;
      const Node& parent = nodes[l.parent];
      bool ok = l.record >= kFirstUserRecord && (nodes[l.record].flags & kBase) && l.record != l.parent &&
                (l.parent >= kFirstUserRecord || l.parent == kRootRecord) && (parent.flags & kBase) &&
                (parent.flags & kDir) && !(parent.flags & kLink) && sequences_[l.parent] == l.parent_sequence;
      if (!ok) l.record = kDead;
    }
  }

  std::shared_ptr<Table> t_ = std::make_shared<Table>();
  std::uint32_t records_;
  std::uint64_t cluster_;
  std::uint64_t clusters_;
  std::vector<std::uint16_t> sequences_;  // per record, while the links are checked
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

// Reads the table's records front to back into the builder. One thread
// reads the next chunk while this one decodes the last. The reader reads up
// to `readable`, which grows as the decoder meets further extents of the
// table, and waits there until it grows or `stop`. However the decoding
// ends, even by an exception, the reader is stopped before it is joined, and
// whatever ends the reader (a failed read, an exception) wakes the decoder.
Status ReadRecords(RawVolume& volume, const Boot& boot, Stream& stream, std::uint32_t records, Builder& builder,
                   const std::function<void()>& before_chunk) {
  const std::uint32_t sector = volume.SectorSize();
  const std::size_t record_size = boot.record_size;
  const std::uint64_t table_bytes = std::uint64_t{records} * record_size;
  std::size_t chunk = std::max(kChunk / record_size * record_size, std::size_t{boot.cluster_size});
  struct Slot {
    Buffer buf;
    bool full = false;
    std::uint64_t at = 0;
    std::size_t bytes = 0;
  };
  Slot slots[2] = {{Buffer(chunk)}, {Buffer(chunk)}};
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  bool ended = false;  // the reader ended: a read failed or threw
  Status read_status;
  std::exception_ptr thrown;
  // Reads end on a sector boundary, so the last may run past the table's
  // last record (never past its last cluster). Where the runs known so far
  // end inside a record (clusters smaller than records), that record waits
  // for the extent that holds its rest.
  auto readable_end = [&] {
    std::uint64_t end = (table_bytes + sector - 1) / sector * sector;
    return std::min(end, stream.Length() / record_size * record_size);
  };
  std::uint64_t readable = readable_end();

  auto read_chunks = [&]() -> Status {
    std::vector<Stream::Piece> pieces;
    std::uint64_t at = 0;
    for (int k = 0;; k ^= 1) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return stop || (!slots[k].full && at < readable); });
      if (stop) return {};
      auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, readable - at));
      TRY_STATUS(stream.Place(at, n, pieces));
      lock.unlock();
      std::size_t filled = 0;
      for (const auto& p : pieces) {
        TRY_STATUS(volume.Read(p.offset, slots[k].buf.Span(n).subspan(filled, p.bytes)));
        filled += p.bytes;
      }
      lock.lock();
      slots[k].full = true;
      slots[k].at = at;
      slots[k].bytes = n;
      at += n;
      cv.notify_all();
    }
  };
  std::jthread reader([&] {
    Status s;
    std::exception_ptr e;
    try {
      s = read_chunks();
    } catch (...) {
      e = std::current_exception();
    }
    std::lock_guard lock(mu);
    read_status = std::move(s);
    thrown = std::move(e);
    ended = true;
    cv.notify_all();
  });
  struct StopReader {
    std::mutex& mu;
    std::condition_variable& cv;
    bool& stop;
    ~StopReader() {
      {
        std::lock_guard lock(mu);
        stop = true;
      }
      cv.notify_all();
    }
  } stop_reader{mu, cv, stop};  // destroyed before `reader`, which then joins

  Facts facts;
  std::uint64_t done = 0;
  try {
    for (int k = 0; done < table_bytes; k ^= 1) {
      Slot& slot = slots[k];
      {
        std::unique_lock lock(mu);
        if (done >= readable) return Fail("the file table is shorter than it says");  // no extent continues it
        cv.wait(lock, [&] { return slot.full || ended; });
        if (!slot.full) {
          if (thrown) return Fail(Thrown(thrown));
          if (!read_status) return read_status;
          return Fail("the file table is shorter than it says");
        }
      }
      if (before_chunk) before_chunk();
      auto bytes = slot.buf.Span(slot.bytes);
      for (std::size_t off = 0; off + record_size <= bytes.size(); off += record_size) {
        std::uint64_t number = (slot.at + off) / record_size;
        if (number >= records) break;
        auto rec = bytes.subspan(off, record_size);
        RecordState state = ParseRecord(rec, static_cast<std::uint32_t>(number), facts);
        // A later extent of the table itself begins where the runs known so far end.
        if (state == RecordState::InUse && facts.base != 0 && RecordOf(facts.base) == 0 && facts.first_vcn != 0) {
          std::lock_guard lock(mu);
          if (facts.first_vcn == stream.Clusters()) {
            if (auto more = DecodeRuns(facts.runs); more && stream.Append(*more)) readable = readable_end();
          }
        }
        TRY_STATUS(builder.Add(static_cast<std::uint32_t>(number), state, facts, rec));
      }
      done = slot.at + slot.bytes;
      {
        std::lock_guard lock(mu);
        slot.full = false;
      }
      cv.notify_all();
    }
  } catch (...) {
    return Fail(Thrown(std::current_exception()));
  }
  return {};
}

Result<std::shared_ptr<const Table>> Read(RawVolume& volume, const std::function<void()>& before_chunk) {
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
  Builder builder(records, stream.Length() / record_size, boot, clusters);
  TRY_STATUS(ReadRecords(volume, boot, stream, records, builder, before_chunk));
  return builder.Finish();
}

}  // namespace

std::int64_t Skipped(const Table& table) { return table.skipped; }
std::size_t RecordCount(const Table& table) { return table.nodes.size(); }

Result<std::shared_ptr<const Table>> ReadTable(RawVolume& volume) { return ReadTable(volume, nullptr); }

Result<std::shared_ptr<const Table>> ReadTable(RawVolume& volume, const std::function<void()>& before_chunk) {
  try {
    return Read(volume, before_chunk);
  } catch (...) {
    return Fail(Thrown(std::current_exception()));
  }
}

}  // namespace vk::ntfs
