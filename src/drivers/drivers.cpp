#include "drivers/drivers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/json.h"
#include "base/text.h"
#include "platform/wmi.h"

namespace vk::drivers {
namespace {

std::string Trimmed(const wmi::Row& row, std::string_view name) {
  const std::string* s = wmi::Text(row, name);
  return s ? std::string(TrimSpace(*s)) : std::string();
}

// The worker's answer; the worker keeps it alive when nobody waits any more.
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<std::vector<wmi::Row>>> rows;
};

}  // namespace

Result<std::vector<Driver>> ListInstalled(const Sys& sys, std::chrono::milliseconds limit) {
  if (!sys.wmi) return Fail("not available on this system", kErrNotSupported);
  auto slot = std::make_shared<Slot>();
  std::thread([slot, wmi = sys.wmi] {
    auto rows = wmi->Query(kDriverQuery);
    std::lock_guard lock(slot->mu);
    slot->rows = std::move(rows);
    slot->cv.notify_all();
  }).detach();

  Result<std::vector<wmi::Row>> rows = std::vector<wmi::Row>{};
  {
    std::unique_lock lock(slot->mu);
    if (!slot->cv.wait_for(lock, limit, [&] { return slot->rows.has_value(); })) return Fail(kListTooSlow);
    rows = std::move(*slot->rows);
  }
  if (!rows) {
    // A system without WMI says so plainly; the query never ran.
    if (rows.error().code == kErrNotSupported) return Fail(rows.error());
    return Fail(Wrap("querying drivers", rows.error()));
  }

  std::vector<Driver> out;
  out.reserve(rows->size());
  for (const auto& row : *rows) {
    Driver d;
    d.device = Trimmed(row, "DeviceName");
    d.version = Trimmed(row, "DriverVersion");
    if (d.device.empty() || d.version.empty()) continue;
    d.device_class = Trimmed(row, "DeviceClass");
    d.provider = Trimmed(row, "DriverProviderName");
    d.inf_name = Trimmed(row, "InfName");
    d.date = CimDate(Trimmed(row, "DriverDate"));
    const bool* is_signed = wmi::Boolean(row, "IsSigned");
    d.is_signed = is_signed && *is_signed;
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const Driver& a, const Driver& b) {
    if (a.device_class != b.device_class) return a.device_class < b.device_class;
    return a.device < b.device;
  });
  return out;
}

std::string CimDate(std::string_view cim) {
  if (cim.size() < 8) return {};
  for (std::size_t i = 0; i < 8; ++i)
    if (cim[i] < '0' || cim[i] > '9') return {};
  auto num = [&](std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (cim[i] - '0');
    return v;
  };
  int year = num(0, 4), month = num(4, 2), day = num(6, 2);
  std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return {};
  return Strf("%04d-%02d-%02d", year, month, day);
}

Json ToJson(const Driver& d) {
  Json j;
  j["device"] = d.device;
  j["class"] = d.device_class;
  j["provider"] = d.provider;
  j["version"] = d.version;
  j["date"] = d.date;
  j["signed"] = d.is_signed;
  j["infName"] = d.inf_name;
  return j;
}

Json ToJson(const std::vector<Driver>& list) {
  Json out = Json::array();
  for (const auto& d : list) out.push_back(ToJson(d));
  return out;
}

}  // namespace vk::drivers
