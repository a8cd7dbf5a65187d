#include "procs/procs.h"

#include "base/text.h"
#include "platform/clock.h"
#include "platform/processes.h"
#include "platform/sys.h"
#include "platform/sysinfo.h"

namespace vk::procs {

using json = nlohmann::ordered_json;

namespace {

// Processes our window can depend on: the web view of the original design and
// the browsers whose app window the bridge starts in its place.
bool window_process(const std::string& name) {
  static const std::set<std::string> names = {"msedgewebview2.exe", "msedge.exe", "chrome.exe", "chromium.exe",
                                              "msedge", "chrome", "chromium"};
  return names.contains(lower(name));
}

constexpr int kParentSteps = 6;

}  // namespace

json to_json(const Process& p) {
  return {{"pid", p.pid},          {"name", p.name},           {"cpuPercent", p.cpu_percent},
          {"memoryRss", p.memory_rss}, {"protected", p.protected_}, {"relatedTo", p.related_to},
          {"vendor", p.vendor},    {"path", p.path}};
}

json to_json(const std::vector<Process>& list) {
  if (list.empty()) return nullptr;
  json out = json::array();
  for (const auto& p : list) out.push_back(to_json(p));
  return out;
}

VersionInfo readVersionInfo(Processes& processes, const std::string& path) {
  auto res = processes.version_resource(path);
  if (!res) return {};
  const VersionResource& r = **res;
  std::string key = "040904b0";
  if (auto t = r.bytes("\\VarFileInfo\\Translation"); t && t->size() > 3) {
    unsigned language = (*t)[0] | ((*t)[1] << 8);
    unsigned code_page = (*t)[2] | ((*t)[3] << 8);
    key = strf("%04x%04x", language, code_page);
  }
  auto field = [&](const char* name) -> std::string {
    auto v = r.text("\\StringFileInfo\\" + key + "\\" + name);
    if (!v || v->empty()) return "";
    std::u16string_view s = *v;
    while (!s.empty() && s.back() == u'\0') s.remove_suffix(1);
    return std::string(trim_space(utf16_to_utf8(s)));
  };
  VersionInfo info;
  info.description = field("FileDescription");
  if (info.description.empty()) info.description = field("ProductName");
  info.company = field("CompanyName");
  return info;
}

bool ownChild(Processes& processes, ProcessHandle& handle, const std::string& name, std::int32_t own_pid) {
  if (!window_process(name)) return false;
  ProcessHandle* current = &handle;
  std::unique_ptr<ProcessHandle> held;
  for (int step = 0; step < kParentSteps; ++step) {
    auto parent = current->parent();
    if (!parent || *parent <= 0) return false;
    if (*parent == own_pid) return true;
    auto next = processes.open(*parent);
    if (!next) return false;
    held = std::move(*next);
    current = held.get();
  }
  return false;
}

Monitor::Monitor(Processes* processes, Clock* clock, double threads)
    : processes_(processes), clock_(clock), threads(threads) {}

Monitor::~Monitor() = default;

double Monitor::cpu_percent(handle& entry, const Time& now) {
  auto cpu = entry.h->cpu_seconds();
  if (!cpu) return 0;
  double percent = 0;
  if (entry.has_reading) {
    double wall = static_cast<double>(nanos_between(entry.wall, now)) / 1e9;
    double used = *cpu - entry.cpu_seconds;
    if (used > 0 && wall > 0) percent = used / wall * 100;
  }
  entry.has_reading = true;
  entry.cpu_seconds = *cpu;
  entry.wall = now;
  return percent;
}

meta Monitor::lookup(ProcessHandle& h, const std::string& name) {
  std::string path = h.exe().value_or("");
  meta entry;
  if (auto it = vinfo.find(path); it != vinfo.end()) {
    entry = it->second;
  } else {
    if (!path.empty()) {
      VersionInfo v = readVersionInfo(*processes_, path);
      entry = {v.description, v.company, path};
    }
    vinfo.emplace(path, entry);
  }
  meta out{entry.related_to, entry.vendor, path};
  if (auto known = knownPrograms().find(lower(name)); known != knownPrograms().end()) out.related_to = known->second;
  return out;
}

Result<std::vector<Process>> Monitor::List() {
  std::lock_guard lock(mu);
  std::vector<std::int32_t> ids = TRY(processes_->pids());
  std::unordered_map<std::int32_t, handle> new_handles;
  std::unordered_map<std::int32_t, meta> new_meta;
  new_handles.reserve(ids.size());
  new_meta.reserve(ids.size());
  std::vector<Process> out;
  out.reserve(ids.size());
  const std::int32_t own = processes_->self();
  const Time now = clock_->now();

  for (std::int32_t pid : ids) {
    if (pid == 0) continue;
    handle entry;
    if (auto it = handles.find(pid); it != handles.end()) {
      entry = std::move(it->second);
    } else {
      auto opened = processes_->open(pid);
      if (!opened) continue;
      entry.h = std::move(*opened);
    }
    // Kept before the name is read, so a process whose name fails keeps its CPU baseline.
    handle& slot = new_handles[pid] = std::move(entry);
    auto name = slot.h->name();
    if (!name || name->empty()) continue;

    double cpu = cpu_percent(slot, now);
    std::uint64_t memory = slot.h->working_set().value_or(0);

    meta m;
    if (auto it = meta_.find(pid); it != meta_.end())
      m = it->second;
    else
      m = lookup(*slot.h, *name);
    new_meta[pid] = m;

    bool is_protected = pid == own || pid <= 4 || protectedNames().contains(lower(*name)) ||
                        ownChild(*processes_, *slot.h, *name, own);
    out.push_back({pid, std::move(*name), cpu / threads, memory, is_protected, std::move(m.related_to),
                   std::move(m.vendor), std::move(m.path)});
  }
  handles = std::move(new_handles);
  meta_ = std::move(new_meta);
  return out;
}

Status Monitor::Kill(std::int32_t pid, const std::string& name) {
  const std::int32_t own = processes_->self();
  if (pid == own || pid <= 4) return fail(strf("refusing to end protected process %d", pid));
  auto opened = processes_->open(pid);
  if (!opened) return fail(strf("process %d not found", pid));
  ProcessHandle& h = **opened;
  auto current = h.name();
  if (!current || current->empty()) return fail(strf("could not identify process %d, so it was left alone", pid));
  if (lower(*current) != lower(name))
    return fail(strf("process %d is now %s, not %s. The list was out of date, so nothing was ended", pid,
                     current->c_str(), name.c_str()));
  if (protectedNames().contains(lower(*current)))
    return fail(strf("refusing to end %s: Windows depends on it", current->c_str()));
  if (ownChild(*processes_, h, *current, own))
    return fail(strf("refusing to end %s: Veskari's own window depends on it", current->c_str()));
  if (auto done = h.terminate(); !done)
    return fail(strf("could not end process %d: %s (it may need admin rights)", pid, done.error().message.c_str()));
  return {};
}

std::unique_ptr<Monitor> NewMonitor(const Sys& sys) {
  double threads = 1;
  if (sys.sysinfo)
    if (auto n = sys.sysinfo->logical_processors(); n && *n >= 1) threads = *n;
  return std::make_unique<Monitor>(sys.processes, sys.clock, threads);
}

}  // namespace vk::procs
