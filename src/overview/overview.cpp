#include "overview/overview.h"

#include "base/json.h"
#include "platform/sys.h"
#include "platform/sysinfo.h"

namespace vk::overview {

namespace {

constexpr std::chrono::milliseconds kCpuSample{300};

}  // namespace

Json ToJson(const CPUInfo& c) {
  return {{"model", c.model}, {"cores", c.cores}, {"threads", c.threads}, {"usagePercent", c.usage_percent}};
}

Json ToJson(const MemInfo& m) {
  return {{"total", m.total}, {"used", m.used}, {"available", m.available}, {"usedPercent", m.used_percent}};
}

Json ToJson(const Disk& d) {
  return {
      {"mount", d.mount}, {"fsType", d.fs_type}, {"total", d.total}, {"free", d.free}, {"usedPercent", d.used_percent}};
}

Json ToJson(const Snapshot& s) {
  return {{"hostname", s.hostname},
          {"os", s.os},
          {"uptimeSeconds", s.uptime_seconds},
          {"cpu", ToJson(s.cpu)},
          {"memory", ToJson(s.memory)},
          {"disks", ListOrNull(s.disks)},
          {"warnings", ListOrNull(s.warnings)}};
}

Result<Snapshot> Collect(const Sys& sys) {
  SystemInfo& info = *sys.sysinfo;
  Snapshot s;

  if (auto host = info.Host()) {
    s.hostname = host->hostname;
    s.os = host->platform + " " + host->version;
    s.uptime_seconds = host->uptime_seconds;
  } else {
    s.warnings.push_back("host: " + host.error().message);
  }

  // The processor rows give the model and the physical cores; their failure is a silent gap.
  if (auto rows = info.Processors(); rows && !rows->empty()) {
    s.cpu.model = rows->front().name;
    for (const auto& r : *rows) s.cpu.cores += r.cores;
  }
  if (auto n = info.LogicalProcessors()) s.cpu.threads = *n;

  if (auto busy = info.CpuBusy(kCpuSample))
    s.cpu.usage_percent = *busy;
  else
    s.warnings.push_back("cpu: " + busy.error().message);

  if (auto mem = info.Memory()) {
    s.memory.total = mem->total;
    s.memory.available = mem->available;
    s.memory.used = mem->total >= mem->available ? mem->total - mem->available : 0;
    s.memory.used_percent = mem->load;
  } else {
    s.warnings.push_back("memory: " + mem.error().message);
  }

  s.disks = Disks(sys, s.warnings);
  return s;
}

std::vector<Disk> Disks(const Sys& sys, std::vector<std::string>& warnings) {
  SystemInfo& info = *sys.sysinfo;
  DriveListing listing = info.Drives();
  if (listing.error) warnings.push_back("disks: " + listing.error->message);
  std::vector<Disk> disks;
  for (const auto& d : listing.drives) {
    auto space = info.SpaceOf(d.mount);
    if (!space || space->total == 0) continue;
    double used = static_cast<double>(space->total - std::min(space->free, space->total));
    disks.push_back({d.mount, d.fs_type, space->total, space->free, used / static_cast<double>(space->total) * 100});
  }
  return disks;
}

}  // namespace vk::overview
