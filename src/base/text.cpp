#include "base/text.h"

#include <cstdio>
#include <vector>

namespace vk {

long DecodeUtf8(std::string_view s, std::size_t& i, bool surrogates) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  long cp = 0;
  long min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  if (i + len > s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (!surrogates && cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += len;
  return cp;
}

namespace {

// Writes the code point's bytes at `o`; answers the byte after them.
char* PutUtf8(char* o, long cp) {
  if (cp < 0x80) {
    *o++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<char>(0xC0 | (cp >> 6));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (cp >> 12));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (cp >> 18));
    *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return o;
}

void EncodeUtf8(std::string& out, long cp) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(PutUtf8(bytes, cp) - bytes));
}

// Approximates Go's unicode.IsPrint: letters, marks, numbers, punctuation,
// symbols and the ASCII space; other spaces, controls and format characters are not.
bool Printable(long cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp <= 0xA0) return false;
  if (cp == 0xAD || cp == 0x1680 || cp == 0x180E) return false;
  if (cp >= 0x2000 && cp <= 0x200F) return false;
  if (cp >= 0x2028 && cp <= 0x202F) return false;
  if (cp >= 0x205F && cp <= 0x206F) return false;
  if (cp == 0x3000 || cp == 0xFEFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
  if ((cp & 0xFFFE) == 0xFFFE) return false;
  if (cp >= 0xF0000) return false;
  return true;
}

const char kHex[] = "0123456789abcdef";

std::u16string ToUtf16(std::string_view s, bool surrogates) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    long cp = DecodeUtf8(s, i, surrogates);
    if (cp < 0) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// A surrogate pair is one code point; a lone surrogate keeps its own three
// bytes (WTF-8) or becomes U+FFFD. `out` has room for three bytes per unit.
std::size_t PutUtf16(std::u16string_view s, bool surrogates, char* out) {
  char* o = out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    long cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (!surrogates && cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    o = PutUtf8(o, cp);
  }
  return static_cast<std::size_t>(o - out);
}

std::string FromUtf16(std::u16string_view s, bool surrogates) {
  std::string out(3 * s.size(), '\0');
  out.resize(PutUtf16(s, surrogates, out.data()));
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) { return ToUtf16(s, false); }
std::string Utf16ToUtf8(std::u16string_view s) { return FromUtf16(s, false); }
std::u16string Wtf8ToUtf16(std::string_view s) { return ToUtf16(s, true); }
std::string Utf16ToWtf8(std::u16string_view s) { return FromUtf16(s, true); }
std::size_t Utf16ToWtf8(std::u16string_view s, char* out) { return PutUtf16(s, true, out); }

#ifdef _WIN32
std::wstring Widen(std::string_view s) {
  auto u = Wtf8ToUtf16(s);
  return std::wstring(u.begin(), u.end());
}
std::string Narrow(std::wstring_view s) {
  return Utf16ToWtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}
#endif

std::string Strf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(ap);
  return out;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    long cp = DecodeUtf8(s, i);
    if (cp < 0) {
      auto b = static_cast<unsigned char>(s[start]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (Printable(cp)) {
      out.append(s.substr(start, i - start));
    } else if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 15];
    } else {
      int digits = cp < 0x10000 ? 4 : 8;
      out += cp < 0x10000 ? "\\u" : "\\U";
      for (int d = digits - 1; d >= 0; --d) out += kHex[(cp >> (4 * d)) & 15];
    }
  }
  out += '"';
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return Lower(a) == Lower(b);
}

bool IStartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && IEquals(s.substr(0, prefix.size()), prefix);
}

bool IEndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && IEquals(s.substr(s.size() - suffix.size()), suffix);
}

std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    long cp = DecodeUtf8(s, i);
    if (cp < 0) {
      out += s[start];
      continue;
    }
    if (cp >= 'A' && cp <= 'Z')
      cp += 32;
    else if (cp < 0x80) {
    } else if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7))
      cp += 32;
    else if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
      // Latin Extended-A pairs: even upper/odd lower, shifted after U+0138.
      bool odd_upper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
      if (odd_upper ? (cp & 1) : !(cp & 1)) cp += 1;
    } else if (cp == 0x178)
      cp = 0xFF;
    else if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2)
      cp += 32;
    else if (cp >= 0x410 && cp <= 0x42F)
      cp += 32;
    else if (cp >= 0x400 && cp <= 0x40F)
      cp += 80;
    else if (cp >= 0xFF21 && cp <= 0xFF3A)
      cp += 32;
    EncodeUtf8(out, cp);
  }
  return out;
}

std::string_view TrimSpace(std::string_view s) {
  auto is_space_at_front = [&](std::size_t& len) {
    if (s.empty()) return false;
    auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      len = 1;
      return true;
    }
    if (s.size() >= 2 && c == 0xC2 &&
        (static_cast<unsigned char>(s[1]) == 0x85 || static_cast<unsigned char>(s[1]) == 0xA0)) {
      len = 2;
      return true;
    }
    if (s.size() >= 3) {
      std::size_t i = 0;
      long cp = DecodeUtf8(s, i);
      if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
          cp == 0x205F || cp == 0x3000) {
        len = i;
        return true;
      }
    }
    return false;
  };
  std::size_t len = 0;
  while (is_space_at_front(len)) s.remove_prefix(len);
  for (;;) {
    if (s.empty()) break;
    auto c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      s.remove_suffix(1);
      continue;
    }
    // Walk back to the start of the last sequence.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    std::size_t i = start;
    long cp = DecodeUtf8(s, i);
    if (i == s.size() && (cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                          cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000)) {
      s.remove_suffix(s.size() - start);
      continue;
    }
    break;
  }
  return s;
}

}  // namespace vk
