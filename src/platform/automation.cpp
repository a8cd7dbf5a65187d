#include "platform/automation.h"

#include <cmath>

#include "base/text.h"

namespace vk::automation {

Time ToTime(Date d) {
  // Before 1899-12-30 the whole part counts back while the fraction still runs forward.
  double whole = std::trunc(d.days);
  double frac = std::fabs(d.days - whole);
  constexpr double kUnixEpochDays = 25569;  // 1970-01-01
  constexpr double kMsPerDay = 86400000.0;
  auto ms = static_cast<std::int64_t>(std::llround((whole - kUnixEpochDays) * kMsPerDay + frac * kMsPerDay));
  return Time::FromUnixNanos(ms * 1'000'000);
}

std::optional<std::int64_t> Variant::Integer() const {
  if (auto p = std::get_if<std::int16_t>(&value)) return *p;
  if (auto p = std::get_if<std::int32_t>(&value)) return *p;
  if (auto p = std::get_if<std::int64_t>(&value)) return *p;
  if (auto p = std::get_if<std::uint32_t>(&value)) return *p;
  return std::nullopt;
}

std::optional<bool> Variant::Boolean() const {
  if (auto p = std::get_if<bool>(&value)) return *p;
  return std::nullopt;
}

std::optional<Date> Variant::AsDate() const {
  if (auto p = std::get_if<Date>(&value)) return *p;
  return std::nullopt;
}

std::unique_ptr<Object> Variant::TakeObject() {
  if (auto p = std::get_if<std::unique_ptr<Object>>(&value)) return std::move(*p);
  return nullptr;
}

Result<std::unique_ptr<Object>> ObjectOf(Result<Variant> r, std::string_view member) {
  if (!r) return Fail(std::move(r).error());
  auto obj = r->TakeObject();
  if (!obj) return Fail(Strf("%s gave no object", std::string(member).c_str()));
  return obj;
}

std::string FailureText(std::uint32_t hresult, std::string_view words) {
  std::string code = Strf("0x%08X", static_cast<unsigned>(hresult));
  std::string text(TrimSpace(words));
  if (text.empty()) return "error " + code;
  if (AsciiLower(text).find(AsciiLower(code.substr(2))) != std::string::npos) return text;
  return text + " (" + code + ")";
}

}  // namespace vk::automation
