#include "platform/sysinfo.h"

#include <charconv>

#include "base/text.h"
#include "platform/registry.h"

namespace vk {

namespace {
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
}

std::vector<Processor> ProcessorsFrom(const std::vector<wmi::Row>& rows) {
  std::vector<Processor> out;
  for (const auto& row : rows) {
    Processor p;
    if (const auto* name = wmi::Text(row, "Name")) p.name = *name;
    if (const auto* cores = wmi::Integer(row, "NumberOfCores")) p.cores = *cores;
    out.push_back(std::move(p));
  }
  return out;
}

double BusyPercent(const CpuTimes& first, const CpuTimes& second) {
  double total = second.total - first.total;
  double busy = second.busy - first.busy;
  if (total <= 0) return 0;
  double p = busy / total * 100;
  return p < 0 ? 0 : p > 100 ? 100 : p;
}

Result<std::string> WindowsPlatform(reg::Registry& registry) {
  auto key = TRY(registry.Open(reg::Root::LocalMachine, kCurrentVersion, reg::kQueryValue));
  std::string name = TRY(key->ReadText("ProductName"));
  if (auto build = key->ReadText("CurrentBuildNumber")) {
    long n = 0;
    auto [end, ec] = std::from_chars(build->data(), build->data() + build->size(), n);
    if (ec == std::errc() && end == build->data() + build->size() && n > 21999) {
      if (auto at = name.find("Windows 10"); at != std::string::npos) name.replace(at, 10, "Windows 11");
    }
  }
  if (!name.starts_with("Microsoft")) name = "Microsoft " + name;
  if (auto csd = key->ReadText("CSDVersion")) name += " " + *csd;
  return name;
}

std::string WindowsVersion(reg::Registry& registry, unsigned major, unsigned minor, unsigned build) {
  unsigned ubr = 0;
  if (auto key = registry.Open(reg::Root::LocalMachine, kCurrentVersion, reg::kQueryValue))
    if (auto v = (*key)->ReadInteger("UBR")) ubr = static_cast<unsigned>(*v);
  return Strf("%u.%u.%u.%u Build %u.%u", major, minor, build, ubr, build, ubr);
}

}  // namespace vk
