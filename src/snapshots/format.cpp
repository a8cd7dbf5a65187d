// A snapshot's file: a signature with the format's version, an XXH3-64 of
// everything after it, then the folder, its time and kind, and each folder
// below it as the distance back to its parent, its name and the figures of
// its own files, as variable-length numbers. Own figures are small where
// totals would not be, and a folder's parent is nearly always close before
// it, so a folder of a 1,000,000-file drive takes some 25 bytes.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <numeric>

#include "base/paths.h"
#include "base/text.h"
#include "snapshots/snapshots.h"

namespace vk::snapshots {
namespace {

constexpr std::string_view kSignature = "VKSNAP\x01\n";
constexpr std::string_view kFamily = "VKSNAP";  // any version
constexpr std::size_t kHeader = 16;             // the signature and the checksum

void PutNumber(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
// Own figures may be negative where a file of several names was counted
// at a later name first and taken back.
void PutSigned(std::string& out, std::int64_t v) {
  PutNumber(out, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}
void PutText(std::string& out, std::string_view s) {
  PutNumber(out, s.size());
  out.append(s);
}

// Reads the body of a file, every read checked against its end.
struct Reader {
  std::string_view rest;
  bool bad = false;

  std::uint64_t Number() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (rest.empty()) break;
      auto b = static_cast<unsigned char>(rest.front());
      rest.remove_prefix(1);
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    bad = true;
    return 0;
  }
  std::int64_t Signed() {
    std::uint64_t v = Number();
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }
  std::string Text() {
    std::uint64_t n = Number();
    if (n > rest.size()) {
      bad = true;
      return {};
    }
    std::string s(rest.substr(0, n));
    rest.remove_prefix(n);
    return s;
  }
};

std::uint64_t Checksum(std::string_view body) { return XXH3_64bits(body.data(), body.size()); }

// A folder's own figures: its totals less its children's.
struct Own {
  std::int64_t size = 0;
  std::int64_t allocated = 0;
  std::int64_t files = 0;
};

std::vector<Own> OwnFigures(const std::vector<Folder>& folders) {
  std::vector<Own> own(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    own[i].size += static_cast<std::int64_t>(folders[i].size);
    own[i].allocated += static_cast<std::int64_t>(folders[i].allocated);
    own[i].files += folders[i].files;
    if (i == 0) continue;
    Own& p = own[folders[i].parent];
    p.size -= static_cast<std::int64_t>(folders[i].size);
    p.allocated -= static_cast<std::int64_t>(folders[i].allocated);
    p.files -= folders[i].files;
  }
  return own;
}

// Totals from own figures, children after their parents; false where one
// comes out below zero, which no walk gives.
bool SumUp(std::vector<Folder>& folders, const std::vector<Own>& own) {
  std::vector<Own> total = own;
  for (std::size_t i = folders.size(); i-- > 1;) {
    Own& p = total[folders[i].parent];
    p.size += total[i].size;
    p.allocated += total[i].allocated;
    p.files += total[i].files;
  }
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (total[i].size < 0 || total[i].allocated < 0 || total[i].files < 0) return false;
    folders[i].size = static_cast<std::uint64_t>(total[i].size);
    folders[i].allocated = static_cast<std::uint64_t>(total[i].allocated);
    folders[i].files = total[i].files;
  }
  return true;
}

std::size_t Cost(const Folder& f) { return f.name.size() + 12; }

}  // namespace

Snapshot FromTree(const storage::Tree& tree, const Time& taken, bool automatic) {
  Snapshot s;
  s.path = tree.path;
  s.taken = Time::FromUnixNanos(taken.UnixNanos());
  s.automatic = automatic;
  s.skipped = tree.skipped;
  s.folders.reserve(tree.folders.size());
  std::vector<Own> own;
  own.reserve(tree.folders.size());
  for (const storage::FolderRow& r : tree.folders) {
    s.folders.push_back({r.name, r.parent, 0, 0, 0, false});
    own.push_back({r.own.size, r.own.allocated, r.own.files});
  }
  if (s.folders.empty()) s.folders.push_back({});
  if (own.empty()) own.push_back({});
  // A file taken back at a later name may leave one folder's own figures
  // below zero only until its first name is added elsewhere; totals never are.
  (void)SumUp(s.folders, own);
  Fold(s);
  return s;
}

void Fold(Snapshot& s, std::size_t target, std::size_t keep) {
  auto& folders = s.folders;
  std::size_t size = 0;
  for (const Folder& f : folders) size += Cost(f);
  if (folders.size() <= keep || size <= target) return;
  // Smallest first and, of equal size, the later in the walk first, so a
  // folder goes only after everything below it (never larger) has gone into it.
  std::vector<std::uint32_t> order(folders.size() - 1);
  std::iota(order.begin(), order.end(), 1u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return folders[a].size != folders[b].size ? folders[a].size < folders[b].size : a > b;
  });
  std::vector<bool> gone(folders.size(), false);
  std::size_t left = folders.size();
  for (std::uint32_t i : order) {
    if (left <= keep || size <= target) break;
    gone[i] = true;
    folders[folders[i].parent].folded = true;
    size -= Cost(folders[i]);
    --left;
  }
  // A folder kept never has a parent gone, since a parent goes after its children.
  std::vector<std::uint32_t> index(folders.size(), 0);
  std::vector<Folder> kept;
  kept.reserve(left);
  for (std::uint32_t i = 0; i < folders.size(); ++i) {
    if (gone[i]) continue;
    index[i] = static_cast<std::uint32_t>(kept.size());
    kept.push_back(std::move(folders[i]));
    kept.back().parent = i == 0 ? 0 : index[kept.back().parent];
  }
  folders = std::move(kept);
}

std::string Encode(const Snapshot& s) {
  std::string body;
  body.reserve(64 + s.path.size() + s.folders.size() * 24);
  PutText(body, s.path);
  PutSigned(body, s.taken.UnixNanos());
  PutNumber(body, s.automatic ? 1 : 0);
  PutSigned(body, s.skipped);
  PutNumber(body, s.folders.size());
  const std::vector<Own> own = OwnFigures(s.folders);
  for (std::size_t i = 0; i < s.folders.size(); ++i) {
    const Folder& f = s.folders[i];
    PutNumber(body, ((i == 0 ? 0 : i - f.parent) << 1) | (f.folded ? 1 : 0));
    PutText(body, f.name);
    PutSigned(body, own[i].size);
    PutSigned(body, own[i].allocated);
    PutSigned(body, own[i].files);
  }
  std::string out(kSignature);
  const std::uint64_t sum = Checksum(body);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((sum >> (8 * i)) & 0xFF));
  out += body;
  return out;
}

Result<Snapshot> Decode(std::string_view bytes) {
  if (bytes.size() < kHeader || !bytes.starts_with(kFamily)) return Fail("it is not a snapshot file");
  if (!bytes.starts_with(kSignature)) return Fail("it was written by a later version");
  std::uint64_t sum = 0;
  for (int i = 0; i < 8; ++i)
    sum |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[kSignature.size() + i])) << (8 * i);
  Reader r{bytes.substr(kHeader)};
  if (Checksum(r.rest) != sum) return Fail("it is damaged (its checksum does not match)");

  Snapshot s;
  s.path = r.Text();
  s.taken = Time::FromUnixNanos(r.Signed());
  s.automatic = r.Number() == 1;
  s.skipped = r.Signed();
  const std::uint64_t count = r.Number();
  // Each folder takes at least five bytes, so no count can ask for more room than the file holds.
  if (r.bad || count == 0 || count > r.rest.size() / 5 + 1 || !path::IsAbs(s.path))
    return Fail("it is damaged (its heading is not whole)");
  s.folders.resize(count);
  std::vector<Own> own(count);
  for (std::uint64_t i = 0; i < count && !r.bad; ++i) {
    Folder& f = s.folders[i];
    const std::uint64_t link = r.Number();
    const std::uint64_t back = link >> 1;
    f.folded = (link & 1) != 0;
    f.name = r.Text();
    own[i] = {r.Signed(), r.Signed(), r.Signed()};
    const bool named =
        !f.name.empty() && f.name != "." && f.name != ".." &&
        std::none_of(f.name.begin(), f.name.end(), [](char c) { return c == '\0' || path::IsSeparator(c); });
    if (i == 0 ? back != 0 || !f.name.empty() : back == 0 || back > i || !named) r.bad = true;
    f.parent = i == 0 ? 0 : static_cast<std::uint32_t>(i - back);
  }
  if (r.bad || !r.rest.empty()) return Fail("it is damaged (a folder's record is not whole)");
  if (!SumUp(s.folders, own)) return Fail("it is damaged (a folder's size is below zero)");
  return s;
}

Result<Heading> DecodeHeading(std::string_view start) {
  if (start.size() < kHeader || !start.starts_with(kSignature))
    return Fail("it is not a snapshot file of this version");
  Reader r{start.substr(kHeader)};
  Heading h;
  h.path = r.Text();
  h.taken = Time::FromUnixNanos(r.Signed());
  h.automatic = r.Number() == 1;
  if (r.bad || !path::IsAbs(h.path)) return Fail("it is damaged (its heading is not whole)");
  return h;
}

Info InfoOf(const Snapshot& s) {
  const Folder& top = s.folders.front();
  return Info{s.id, s.path, s.taken, top.size, top.files, top.allocated, s.automatic, s.skipped, "", 0};
}

Json ToJson(const Info& i) {
  Json j{{"id", i.id},       {"path", i.path},           {"taken", FormatRfc3339(i.taken)}, {"total", i.total},
         {"files", i.files}, {"allocated", i.allocated}, {"automatic", i.automatic},        {"skipped", i.skipped}};
  if (!i.error.empty()) j["error"] = i.error;
  return j;
}

Json ToJson(const std::vector<Info>& list) { return ListOrNull(list); }

bool ValidId(std::string_view id) {
  return !id.empty() && id.size() <= 64 && id.front() != '-' && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
  });
}

}  // namespace vk::snapshots
