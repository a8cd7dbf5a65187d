#include "base/paths.h"

#include "base/text.h"

namespace vk {
namespace {

struct Style {
  bool windows;
  char sep;
  bool is_sep(char c) const { return c == '/' || (windows && c == '\\'); }
};

constexpr Style kWin{true, '\\'};
constexpr Style kPosix{false, '/'};

std::size_t unc_len(std::string_view p, std::size_t prefix, const Style& st) {
  int count = 0;
  for (std::size_t i = prefix; i < p.size(); ++i) {
    if (st.is_sep(p[i]) && ++count == 2) return i;
  }
  return p.size();
}

bool has_prefix_fold(std::string_view p, std::string_view prefix, const Style& st) {
  if (p.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (st.is_sep(prefix[i])) {
      if (!st.is_sep(p[i])) return false;
    } else if (ascii_lower(std::string(1, prefix[i])) != ascii_lower(std::string(1, p[i]))) {
      return false;
    }
  }
  return true;
}

std::size_t volume_len(std::string_view p, const Style& st) {
  if (!st.windows) return 0;
  if (p.size() >= 2 && p[1] == ':') return 2;
  if (p.empty() || !st.is_sep(p[0])) return 0;
  if (has_prefix_fold(p, "\\\\.\\UNC", st) && (p.size() == 7 || st.is_sep(p[7])))
    return unc_len(p, 8, st);
  if (p.size() >= 3 && st.is_sep(p[1]) && (p[2] == '.' || p[2] == '?') && (p.size() == 3 || st.is_sep(p[3]))) {
    if (p.size() == 3) return 3;
    std::string_view rest = p.substr(4);
    for (std::size_t i = 0; i < rest.size(); ++i)
      if (st.is_sep(rest[i])) return 4 + i;
    return p.size();
  }
  if (p.size() >= 2 && st.is_sep(p[1])) return unc_len(p, 2, st);
  return 0;
}

std::string from_slash_impl(std::string_view p, const Style& st) {
  std::string out(p);
  if (st.windows)
    for (char& c : out)
      if (c == '/') c = '\\';
  return out;
}

std::string clean_impl(std::string_view original, const Style& st) {
  std::size_t vol_len = volume_len(original, st);
  std::string_view p = original.substr(vol_len);
  if (p.empty()) {
    if (vol_len > 1 && st.is_sep(original[0]) && st.is_sep(original[1])) return from_slash_impl(original, st);
    return std::string(original) + ".";
  }
  bool rooted = st.is_sep(p[0]);
  std::size_t n = p.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0, dotdot = 0;
  if (rooted) {
    out += st.sep;
    r = dotdot = 1;
  }
  while (r < n) {
    if (st.is_sep(p[r])) {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || st.is_sep(p[r + 1]))) {
      ++r;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || st.is_sep(p[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        out.pop_back();
        while (out.size() > dotdot && !st.is_sep(out.back())) out.pop_back();
        if (out.size() > dotdot) out.pop_back();  // and the separator before the element
      } else if (!rooted) {
        if (!out.empty()) out += st.sep;
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += st.sep;
      for (; r < n && !st.is_sep(p[r]); ++r) out += p[r];
    }
  }
  if (out.empty()) out.push_back('.');
  // A first element holding a colon would read as a drive: keep it relative.
  if (st.windows && vol_len == 0) {
    for (char c : out) {
      if (st.is_sep(c)) break;
      if (c == ':') {
        out.insert(0, 1, st.sep);
        out.insert(0, 1, '.');
        break;
      }
    }
  }
  return from_slash_impl(std::string(original.substr(0, vol_len)) + out, st);
}

std::string join_impl(std::initializer_list<std::string_view> parts, const Style& st) {
  std::string b;
  if (!st.windows) {
    for (auto e : parts) {
      if (e.empty()) continue;
      if (!b.empty()) b += '/';
      b += e;
    }
    return b.empty() ? std::string() : clean_impl(b, st);
  }
  char last = 0;
  for (auto e : parts) {
    if (b.empty()) {
    } else if (st.is_sep(last)) {
      while (!e.empty() && st.is_sep(e[0])) e.remove_prefix(1);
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
  return b.empty() ? std::string() : clean_impl(b, st);
}

std::string base_impl(std::string_view p, const Style& st) {
  if (p.empty()) return ".";
  while (!p.empty() && st.is_sep(p.back())) p.remove_suffix(1);
  p.remove_prefix(volume_len(p, st));
  auto i = p.size();
  while (i > 0 && !st.is_sep(p[i - 1])) --i;
  p.remove_prefix(i);
  if (p.empty()) return std::string(1, st.sep);
  return std::string(p);
}

std::string dir_impl(std::string_view p, const Style& st) {
  std::size_t vol = volume_len(p, st);
  std::size_t i = p.size();
  while (i > vol && !st.is_sep(p[i - 1])) --i;
  std::string d = clean_impl(p.substr(vol, i - vol), st);
  if (d == "." && vol > 2) return std::string(p.substr(0, vol));
  return std::string(p.substr(0, vol)) + d;
}

std::string ext_impl(std::string_view p, const Style& st) {
  for (std::size_t i = p.size(); i > 0 && !st.is_sep(p[i - 1]); --i)
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  return {};
}

}  // namespace

namespace winpath {
bool is_separator(char c) { return kWin.is_sep(c); }
std::string volume_name(std::string_view p) { return from_slash_impl(p.substr(0, volume_len(p, kWin)), kWin); }
bool is_abs(std::string_view p) {
  std::size_t l = volume_len(p, kWin);
  if (l == 0) return false;
  if (kWin.is_sep(p[0]) && kWin.is_sep(p[1])) return true;
  p.remove_prefix(l);
  return !p.empty() && kWin.is_sep(p[0]);
}
std::string clean(std::string_view p) { return clean_impl(p, kWin); }
std::string join(std::initializer_list<std::string_view> parts) { return join_impl(parts, kWin); }
std::string base(std::string_view p) { return base_impl(p, kWin); }
std::string dir(std::string_view p) { return dir_impl(p, kWin); }
std::string ext(std::string_view p) { return ext_impl(p, kWin); }
std::string from_slash(std::string_view p) { return from_slash_impl(p, kWin); }
}  // namespace winpath

namespace posixpath {
bool is_separator(char c) { return c == '/'; }
std::string volume_name(std::string_view) { return {}; }
bool is_abs(std::string_view p) { return !p.empty() && p[0] == '/'; }
std::string clean(std::string_view p) { return clean_impl(p, kPosix); }
std::string join(std::initializer_list<std::string_view> parts) { return join_impl(parts, kPosix); }
std::string base(std::string_view p) { return base_impl(p, kPosix); }
std::string dir(std::string_view p) { return dir_impl(p, kPosix); }
std::string ext(std::string_view p) { return ext_impl(p, kPosix); }
std::string from_slash(std::string_view p) { return std::string(p); }
}  // namespace posixpath

}  // namespace vk
