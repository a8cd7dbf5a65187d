#include "base/time.h"

#include <chrono>
#include <limits>

#include "base/text.h"

namespace vk {
namespace {

using namespace std::chrono;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool Digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

Time Time::FromUnixNanos(std::int64_t ns, std::int32_t offset) {
  Time t;
  // Quotient and remainder, never seconds times a billion: that overflows
  // for the earliest times.
  std::int64_t seconds = ns / 1'000'000'000;
  std::int64_t rest = ns % 1'000'000'000;
  if (rest < 0) {
    --seconds;
    rest += 1'000'000'000;
  }
  t.unix_seconds = seconds;
  t.nanos = static_cast<std::int32_t>(rest);
  t.offset = offset;
  return t;
}

std::int64_t Time::UnixNanos() const {
  if (unix_seconds > kMax / 1'000'000'000 - 1) return kMax;
  if (unix_seconds < kMin / 1'000'000'000 + 1) return kMin;
  return unix_seconds * 1'000'000'000 + nanos;
}

std::int64_t NanosBetween(const Time& a, const Time& b) {
  __int128 d = (static_cast<__int128>(b.unix_seconds) - a.unix_seconds) * 1'000'000'000 + (b.nanos - a.nanos);
  if (d > kMax) return kMax;
  if (d < kMin) return kMin;
  return static_cast<std::int64_t>(d);
}

std::string FormatRfc3339(const Time& t) {
  std::int64_t local = t.unix_seconds + t.offset;
  std::int64_t days = FloorDiv(local, 86400);
  std::int64_t secs = local - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  std::string out = Strf("%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                         static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                         static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  if (t.nanos != 0) {
    std::string frac = Strf("%09d", t.nanos);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  if (t.offset == 0) {
    out += "Z";
  } else {
    int off = t.offset < 0 ? -t.offset : t.offset;
    out += Strf("%c%02d:%02d", t.offset < 0 ? '-' : '+', off / 3600, off / 60 % 60);
  }
  return out;
}

std::optional<Time> ParseRfc3339(std::string_view s) {
  int y, mo, d, h, mi, se;
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se))
    return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  std::size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (n < 9) nanos = nanos * 10 + (s[pos] - '0');
      ++n;
      ++pos;
    }
    if (n == 0) return std::nullopt;
    for (int k = n; k < 9; ++k) nanos *= 10;
  }
  std::int32_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !Digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  Time t;
  std::int64_t days = sys_days{ymd}.time_since_epoch().count();
  t.unix_seconds = days * 86400 + std::int64_t{h} * 3600 + std::int64_t{mi} * 60 + se - offset;
  t.nanos = nanos;
  t.offset = offset;
  return t;
}

Time FromFiletime(std::uint64_t ticks) {
  constexpr std::int64_t k1601 = -11644473600;  // 1601-01-01 in Unix seconds
  Time t;
  t.unix_seconds = k1601 + static_cast<std::int64_t>(ticks / 10'000'000);
  t.nanos = static_cast<std::int32_t>(ticks % 10'000'000) * 100;
  return t;
}

std::uint64_t ToFiletime(const Time& t) {
  constexpr std::int64_t k1601 = -11644473600;
  std::int64_t secs = t.unix_seconds - k1601;
  if (secs < 0) return 0;
  return static_cast<std::uint64_t>(secs) * 10'000'000 + static_cast<std::uint64_t>(t.nanos / 100);
}

}  // namespace vk
