#include "base/json_text.h"

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/text.h"

namespace vk {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Marks an escaped byte inside parsed strings until it is decoded. A real
// U+0001 is doubled, so the mark cannot be confused with one.
constexpr char kMark = '\x01';

// The length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  std::size_t next = i;
  return DecodeUtf8(s, next) < 0 ? 0 : next - i;
}

void AppendEscape(std::string& out, unsigned value) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 15];
}

void DumpString(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = SequenceLength(s, i);
    if (len == 0) {
      AppendEscape(out, 0xDC00 + c);
      ++i;
      continue;
    }
    if (len > 1) {
      out.append(s, i, len);
      i += len;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20)
          AppendEscape(out, c);
        else
          out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

void Dump(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        DumpString(out, key);
        out += ':';
        Dump(out, item);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        Dump(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      DumpString(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
      out += "null";
      return;  // never made by this program
    default:
      out += v.dump();
      return;  // numbers, booleans, null
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the "\uXXXX" escape at text[i], or -1.
long EscapeAt(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int h = HexValue(text[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void AppendMark(std::string& out, unsigned byte) {
  out += "\\u0001";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

// Rewrites the text so that nlohmann's parser accepts it: escaped and raw
// bytes become a mark and two hex digits, a real U+0001 is doubled.
std::string Premark(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '\\') {
      long v = EscapeAt(text, i);
      if (v < 0) {  // a short escape such as \n, or a broken one the parser will refuse
        out.append(text.substr(i, 2));
        i += 2;
        continue;
      }
      if (v >= 0xD800 && v <= 0xDBFF) {
        long low = EscapeAt(text, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {  // a pair: one real character
          out.append(text.substr(i, 12));
          i += 12;
          continue;
        }
      } else if (v >= 0xDC80 && v <= 0xDCFF) {
        AppendMark(out, static_cast<unsigned>(v - 0xDC00));
        i += 6;
        continue;
      } else if (v == 1) {
        out += "\\u0001\\u0001";
        i += 6;
        continue;
      }
      out.append(text.substr(i, 6));
      i += 6;
      continue;
    }
    std::size_t len = SequenceLength(text, i);
    if (len == 0) {
      AppendMark(out, static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

void Unmark(std::string& s) {
  if (s.find(kMark) == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != kMark) {
      out += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == kMark) {
      out += kMark;
      ++i;
    } else if (i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    }
  }
  s = std::move(out);
}

// Without recursion: a request may nest lists as deep as its size allows.
void UnmarkAll(Json& root) {
  std::vector<Json*> todo{&root};
  while (!todo.empty()) {
    Json* v = todo.back();
    todo.pop_back();
    if (v->is_string()) Unmark(v->get_ref<std::string&>());
    if (v->is_object()) {
      Json keyed = Json::object();
      for (auto& [key, item] : v->items()) {
        std::string name = key;
        Unmark(name);
        keyed[name] = std::move(item);
      }
      *v = std::move(keyed);
    }
    if (v->is_array() || v->is_object())
      for (auto& item : *v) todo.push_back(&item);
  }
}

}  // namespace

std::string DumpJson(const Json& value) {
  std::string out;
  Dump(out, value);
  return out;
}

std::optional<Json> ParseJson(std::string_view text) {
  Json v = Json::parse(Premark(text), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  UnmarkAll(v);
  return v;
}

void AppendJsonString(std::string& out, std::string_view s) { DumpString(out, s); }

void AddMember(JsonText& object, std::string_view key, const Json& value) {
  std::string& out = object.text;
  out.pop_back();  // the closing brace, written again after the member
  if (out.size() > 1) out += ',';
  DumpString(out, key);
  out += ':';
  Dump(out, value);
  out += '}';
}

std::string DumpAnswer(JsonAnswer&& answer) {
  if (auto* text = std::get_if<JsonText>(&answer)) return std::move(text->text);
  return DumpJson(std::get<Json>(answer));
}

std::optional<Json> AnswerValue(JsonAnswer&& answer) {
  if (auto* text = std::get_if<JsonText>(&answer)) return ParseJson(text->text);
  return std::move(std::get<Json>(answer));
}

}  // namespace vk
