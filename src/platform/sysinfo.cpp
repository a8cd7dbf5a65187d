#include "platform/sysinfo.h"

#include <charconv>

#include "base/text.h"
#include "platform/registry.h"

namespace vk {

namespace {
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
}

double busy_percent(const CpuTimes& first, const CpuTimes& second) {
  double total = second.total - first.total;
  double busy = second.busy - first.busy;
  if (total <= 0) return 0;
  double p = busy / total * 100;
  return p < 0 ? 0 : p > 100 ? 100 : p;
}

Result<std::string> windows_platform(reg::Registry& registry) {
  auto key = TRY(registry.open(reg::Root::LocalMachine, kCurrentVersion, reg::kQueryValue));
  std::string name = TRY(key->read_text("ProductName"));
  if (auto build = key->read_text("CurrentBuildNumber")) {
    long n = 0;
    auto [end, ec] = std::from_chars(build->data(), build->data() + build->size(), n);
    if (ec == std::errc() && end == build->data() + build->size() && n > 21999) {
      if (auto at = name.find("Windows 10"); at != std::string::npos) name.replace(at, 10, "Windows 11");
    }
  }
  if (!name.starts_with("Microsoft")) name = "Microsoft " + name;
  if (auto csd = key->read_text("CSDVersion")) name += " " + *csd;
  return name;
}

std::string windows_version(reg::Registry& registry, unsigned major, unsigned minor, unsigned build) {
  unsigned ubr = 0;
  if (auto key = registry.open(reg::Root::LocalMachine, kCurrentVersion, reg::kQueryValue))
    if (auto v = (*key)->read_integer("UBR")) ubr = static_cast<unsigned>(*v);
  return strf("%u.%u.%u.%u Build %u.%u", major, minor, build, ubr, build, ubr);
}

}  // namespace vk
