#include "base/paths.h"

#include "base/text.h"

namespace vk {
namespace {

struct Style {
  bool windows;
  char sep;
  bool IsSep(char c) const { return c == '/' || (windows && c == '\\'); }
};

constexpr Style kWin{true, '\\'};
constexpr Style kPosix{false, '/'};

std::size_t UncLen(std::string_view p, std::size_t prefix, const Style& st) {
  int count = 0;
  for (std::size_t i = prefix; i < p.size(); ++i) {
    if (st.IsSep(p[i]) && ++count == 2) return i;
  }
  return p.size();
}

bool HasPrefixFold(std::string_view p, std::string_view prefix, const Style& st) {
  if (p.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (st.IsSep(prefix[i])) {
      if (!st.IsSep(p[i])) return false;
    } else if (AsciiLower(std::string(1, prefix[i])) != AsciiLower(std::string(1, p[i]))) {
      return false;
    }
  }
  return true;
}

std::size_t VolumeLen(std::string_view p, const Style& st) {
  if (!st.windows) return 0;
  if (p.size() >= 2 && p[1] == ':') return 2;
  if (p.empty() || !st.IsSep(p[0])) return 0;
  if (HasPrefixFold(p, "\\\\.\\UNC", st) && (p.size() == 7 || st.IsSep(p[7]))) return UncLen(p, 8, st);
  if (p.size() >= 3 && st.IsSep(p[1]) && (p[2] == '.' || p[2] == '?') && (p.size() == 3 || st.IsSep(p[3]))) {
    if (p.size() == 3) return 3;
    std::string_view rest = p.substr(4);
    for (std::size_t i = 0; i < rest.size(); ++i)
      if (st.IsSep(rest[i])) return 4 + i;
    return p.size();
  }
  if (p.size() >= 2 && st.IsSep(p[1])) return UncLen(p, 2, st);
  return 0;
}

std::string FromSlashImpl(std::string_view p, const Style& st) {
  std::string out(p);
  if (st.windows)
    for (char& c : out)
      if (c == '/') c = '\\';
  return out;
}

std::string CleanImpl(std::string_view original, const Style& st) {
  std::size_t vol_len = VolumeLen(original, st);
  std::string_view p = original.substr(vol_len);
  if (p.empty()) {
    if (vol_len > 1 && st.IsSep(original[0]) && st.IsSep(original[1])) return FromSlashImpl(original, st);
    return std::string(original) + ".";
  }
  bool rooted = st.IsSep(p[0]);
  std::size_t n = p.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0, dotdot = 0;
  if (rooted) {
    out += st.sep;
    r = dotdot = 1;
  }
  while (r < n) {
    if (st.IsSep(p[r])) {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || st.IsSep(p[r + 1]))) {
      ++r;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || st.IsSep(p[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        // Back up over the last element and the separator before it.
        std::size_t w = out.size() - 1;
        while (w > dotdot && !st.IsSep(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += st.sep;
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += st.sep;
      for (; r < n && !st.IsSep(p[r]); ++r) out += p[r];
    }
  }
  if (out.empty()) out.push_back('.');
  // A first element holding a colon would read as a drive: keep it relative.
  if (st.windows && vol_len == 0) {
    for (char c : out) {
      if (st.IsSep(c)) break;
      if (c == ':') {
        out.insert(0, 1, st.sep);
        out.insert(0, 1, '.');
        break;
      }
    }
  }
  return FromSlashImpl(std::string(original.substr(0, vol_len)) + out, st);
}

std::string JoinImpl(std::initializer_list<std::string_view> parts, const Style& st) {
  std::string b;
  if (!st.windows) {
    for (auto e : parts) {
      if (e.empty()) continue;
      if (!b.empty()) b += '/';
      b += e;
    }
    return b.empty() ? std::string() : CleanImpl(b, st);
  }
  char last = 0;
  for (auto e : parts) {
    if (b.empty()) {
    } else if (st.IsSep(last)) {
      while (!e.empty() && st.IsSep(e[0])) e.remove_prefix(1);
      if (b.size() == 1 && e.size() >= 2 && e[0] == '?' && e[1] == '?') b += ".\\";
    } else if (last == ':') {
    } else {
      b += '\\';
      last = '\\';
    }
    if (!e.empty()) {
      b += e;
      last = e.back();
    }
  }
  return b.empty() ? std::string() : CleanImpl(b, st);
}

std::string BaseImpl(std::string_view p, const Style& st) {
  if (p.empty()) return ".";
  while (!p.empty() && st.IsSep(p.back())) p.remove_suffix(1);
  p.remove_prefix(VolumeLen(p, st));
  auto i = p.size();
  while (i > 0 && !st.IsSep(p[i - 1])) --i;
  p.remove_prefix(i);
  if (p.empty()) return std::string(1, st.sep);
  return std::string(p);
}

std::string DirImpl(std::string_view p, const Style& st) {
  std::size_t vol = VolumeLen(p, st);
  std::size_t i = p.size();
  while (i > vol && !st.IsSep(p[i - 1])) --i;
  std::string d = CleanImpl(p.substr(vol, i - vol), st);
  if (d == "." && vol > 2) return std::string(p.substr(0, vol));
  return std::string(p.substr(0, vol)) + d;
}

std::string ExtImpl(std::string_view p, const Style& st) {
  for (std::size_t i = p.size(); i > 0 && !st.IsSep(p[i - 1]); --i)
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  return {};
}

}  // namespace

namespace winpath {
bool IsSeparator(char c) { return kWin.IsSep(c); }
std::string VolumeName(std::string_view p) { return FromSlashImpl(p.substr(0, VolumeLen(p, kWin)), kWin); }
bool IsAbs(std::string_view p) {
  std::size_t l = VolumeLen(p, kWin);
  if (l == 0) return false;
  if (kWin.IsSep(p[0]) && kWin.IsSep(p[1])) return true;
  p.remove_prefix(l);
  return !p.empty() && kWin.IsSep(p[0]);
}
std::string Clean(std::string_view p) { return CleanImpl(p, kWin); }
std::string Join(std::initializer_list<std::string_view> parts) { return JoinImpl(parts, kWin); }
std::string Base(std::string_view p) { return BaseImpl(p, kWin); }
std::string Dir(std::string_view p) { return DirImpl(p, kWin); }
std::string Ext(std::string_view p) { return ExtImpl(p, kWin); }
std::string FromSlash(std::string_view p) { return FromSlashImpl(p, kWin); }
}  // namespace winpath

namespace posixpath {
bool IsSeparator(char c) { return c == '/'; }
std::string VolumeName(std::string_view) { return {}; }
bool IsAbs(std::string_view p) { return !p.empty() && p[0] == '/'; }
std::string Clean(std::string_view p) { return CleanImpl(p, kPosix); }
std::string Join(std::initializer_list<std::string_view> parts) { return JoinImpl(parts, kPosix); }
std::string Base(std::string_view p) { return BaseImpl(p, kPosix); }
std::string Dir(std::string_view p) { return DirImpl(p, kPosix); }
std::string Ext(std::string_view p) { return ExtImpl(p, kPosix); }
std::string FromSlash(std::string_view p) { return std::string(p); }
}  // namespace posixpath

}  // namespace vk
