#include "procs/procs.h"

#include "base/json.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/processes.h"
#include "platform/sys.h"
#include "platform/sysinfo.h"

namespace vk::procs {

namespace {

// Processes our window can depend on: the web view of the original design and
// the browsers whose app window the bridge starts in its place.
bool WindowProcess(const std::string& name) {
  static const std::set<std::string> kNames = {
      "msedgewebview2.exe", "msedge.exe", "chrome.exe", "chromium.exe", "msedge", "chrome", "chromium"};
  return kNames.contains(Lower(name));
}

constexpr int kParentSteps = 6;

}  // namespace

Json ToJson(const Process& p) {
  return {{"pid", p.pid},
          {"name", p.name},
          {"cpuPercent", p.cpu_percent},
          {"memoryRss", p.memory_rss},
          {"protected", p.is_protected},
          {"relatedTo", p.related_to},
          {"vendor", p.vendor},
          {"path", p.path}};
}

Json ToJson(const std::vector<Process>& list) { return ListOrNull(list); }

VersionInfo ReadVersionInfo(Processes& processes, const std::string& path) {
  auto res = processes.OpenVersionResource(path);
  if (!res) return {};
  const VersionResource& r = **res;
  std::string key = "040904b0";
  if (auto t = r.Bytes("\\VarFileInfo\\Translation"); t && t->size() > 3) {
    unsigned language = (*t)[0] | ((*t)[1] << 8);
    unsigned code_page = (*t)[2] | ((*t)[3] << 8);
    key = Strf("%04x%04x", language, code_page);
  }
  auto field = [&](const char* name) -> std::string {
    auto v = r.Text("\\StringFileInfo\\" + key + "\\" + name);
    if (!v || v->empty()) return "";
    std::u16string_view s = *v;
    while (!s.empty() && s.back() == u'\0') s.remove_suffix(1);
    return std::string(TrimSpace(Utf16ToUtf8(s)));
  };
  VersionInfo info;
  info.description = field("FileDescription");
  if (info.description.empty()) info.description = field("ProductName");
  info.company = field("CompanyName");
  return info;
}

bool OwnChild(Processes& processes, ProcessHandle& handle, const std::string& name, std::int32_t own_pid) {
  if (!WindowProcess(name)) return false;
  ProcessHandle* current = &handle;
  std::unique_ptr<ProcessHandle> held;
  for (int step = 0; step < kParentSteps; ++step) {
    auto parent = current->Parent();
    if (!parent || *parent <= 0) return false;
    if (*parent == own_pid) return true;
    auto next = processes.Open(*parent);
    if (!next) return false;
    held = std::move(*next);
    current = held.get();
  }
  return false;
}

Monitor::Monitor(Processes* processes, Clock* clock, double threads)
    : processes_(processes), clock_(clock), threads_(threads) {}

Monitor::~Monitor() = default;

double Monitor::CpuPercent(Handle& entry, const Time& now) {
  auto cpu = entry.h->CpuSeconds();
  if (!cpu) return 0;
  double percent = 0;
  if (entry.has_reading) {
    double wall = static_cast<double>(NanosBetween(entry.wall, now)) / 1e9;
    double used = *cpu - entry.cpu_seconds;
    if (used > 0 && wall > 0) percent = used / wall * 100;
  }
  entry.has_reading = true;
  entry.cpu_seconds = *cpu;
  entry.wall = now;
  return percent;
}

Meta Monitor::Lookup(ProcessHandle& h, const std::string& name) {
  std::string path = h.Exe().value_or("");
  Meta entry;
  if (auto it = vinfo_.find(path); it != vinfo_.end()) {
    entry = it->second;
  } else {
    if (!path.empty()) {
      VersionInfo v = ReadVersionInfo(*processes_, path);
      entry = {v.description, v.company, path};
    }
    vinfo_.emplace(path, entry);
  }
  Meta out{entry.related_to, entry.vendor, path};
  if (auto known = KnownPrograms().find(Lower(name)); known != KnownPrograms().end()) out.related_to = known->second;
  return out;
}

Result<std::vector<Process>> Monitor::List() {
  std::lock_guard lock(mu_);
  std::vector<std::int32_t> ids = TRY(processes_->Pids());
  std::unordered_map<std::int32_t, Handle> new_handles;
  std::unordered_map<std::int32_t, Meta> new_meta;
  new_handles.reserve(ids.size());
  new_meta.reserve(ids.size());
  std::vector<Process> out;
  out.reserve(ids.size());
  const std::int32_t own = processes_->Self();
  const Time now = clock_->Now();

  for (std::int32_t pid : ids) {
    if (pid == 0) continue;
    Handle entry;
    if (auto it = handles_.find(pid); it != handles_.end()) {
      entry = std::move(it->second);
    } else {
      auto opened = processes_->Open(pid);
      if (!opened) continue;
      entry.h = std::move(*opened);
    }
    // Kept before the name is read, so a process whose name fails keeps its CPU baseline.
    Handle& slot = new_handles[pid] = std::move(entry);
    auto name = slot.h->Name();
    if (!name || name->empty()) continue;

    double cpu = CpuPercent(slot, now);
    std::uint64_t memory = slot.h->WorkingSet().value_or(0);

    Meta m;
    if (auto it = meta_.find(pid); it != meta_.end())
      m = it->second;
    else
      m = Lookup(*slot.h, *name);
    new_meta[pid] = m;

    bool is_protected =
        pid == own || pid <= 4 || ProtectedNames().contains(Lower(*name)) || OwnChild(*processes_, *slot.h, *name, own);
    out.push_back({pid, std::move(*name), cpu / threads_, memory, is_protected, std::move(m.related_to),
                   std::move(m.vendor), std::move(m.path)});
  }
  handles_ = std::move(new_handles);
  meta_ = std::move(new_meta);
  return out;
}

Status Monitor::Kill(std::int32_t pid, const std::string& name) {
  const std::int32_t own = processes_->Self();
  if (pid == own || pid <= 4) return Fail(Strf("refusing to end protected process %d", pid));
  auto opened = processes_->Open(pid);
  if (!opened) return Fail(Strf("process %d not found", pid));
  ProcessHandle& h = **opened;
  auto current = h.Name();
  if (!current || current->empty()) return Fail(Strf("could not identify process %d, so it was left alone", pid));
  if (Lower(*current) != Lower(name))
    return Fail(Strf("process %d is now %s, not %s. The list was out of date, so nothing was ended", pid,
                     current->c_str(), name.c_str()));
  if (ProtectedNames().contains(Lower(*current)))
    return Fail(Strf("refusing to end %s: Windows depends on it", current->c_str()));
  if (OwnChild(*processes_, h, *current, own))
    return Fail(Strf("refusing to end %s: Veskari's own window depends on it", current->c_str()));
  if (auto done = h.Terminate(); !done)
    return Fail(Strf("could not end process %d: %s (it may need admin rights)", pid, done.error().message.c_str()));
  return {};
}

std::unique_ptr<Monitor> NewMonitor(const Sys& sys) {
  double threads = 1;
  if (sys.sysinfo)
    if (auto n = sys.sysinfo->LogicalProcessors(); n && *n >= 1) threads = *n;
  return std::make_unique<Monitor>(sys.processes, sys.clock, threads);
}

}  // namespace vk::procs
