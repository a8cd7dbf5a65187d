// The installed-program inventory: reading the uninstall keys, the Apps list
// and uninstalling a listed program.
#include <algorithm>

#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/workers.h"
#include "oldver/oldver.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::oldver {
namespace {

std::string TextValue(reg::Key& key, std::string_view name) { return key.ReadText(name).value_or(std::string()); }

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Json ToJson(const App& a) {
  return {{"id", a.id},           {"name", a.name},
          {"version", a.version}, {"publisher", a.publisher},
          {"size", a.size},       {"installDate", a.install_date},
          {"drive", a.drive},     {"shared", a.shared}};
}

std::vector<Entry> Read(reg::Registry& registry) {
  std::vector<Entry> out;
  for (const auto& src : kUninstallSources) {
    std::vector<std::string> names;
    {
      auto key = registry.Open(src.root, src.path, reg::kEnumerateSubKeys);
      if (!key) continue;
      auto list = (*key)->Subkeys();
      if (!list) continue;
      names = std::move(*list);
    }
    for (const auto& sub : names) {
      auto key = registry.Open(src.root, std::string(src.path) + "\\" + sub, reg::kQueryValue);
      if (!key) continue;
      reg::Key& k = **key;
      Entry e;
      e.id = std::string(src.prefix) + "|" + sub;
      e.name = TextValue(k, "DisplayName");
      e.version = TextValue(k, "DisplayVersion");
      e.publisher = TextValue(k, "Publisher");
      e.uninstall = TextValue(k, "UninstallString");
      std::string location(TrimSpace(TextValue(k, "InstallLocation")));
      std::string_view loc = location;
      while (!loc.empty() && loc.front() == '"') loc.remove_prefix(1);
      while (!loc.empty() && loc.back() == '"') loc.remove_suffix(1);
      e.location = std::string(loc);
      e.date = TextValue(k, "InstallDate");
      e.size = k.ReadInteger("EstimatedSize").value_or(0) * 1024;
      e.has_parent = !TextValue(k, "ParentKeyName").empty();
      std::uint64_t system = k.ReadInteger("SystemComponent").value_or(0);
      if (!e.name.empty() && system == 0) out.push_back(std::move(e));
    }
  }
  return out;
}

bool IsUpdateName(std::string_view name) {
  std::string n = Lower(name);
  return n.starts_with("update for ") || n.starts_with("security update") || n.starts_with("hotfix") ||
         Contains(n, "(kb");
}

bool IsShared(const Entry& e) {
  if (Contains(Lower(e.publisher), "microsoft")) return true;
  std::string n = Lower(e.name);
  return std::any_of(kSharedKeywords.begin(), kSharedKeywords.end(),
                     [&](std::string_view k) { return Contains(n, k); });
}

std::string FormatDate(std::string_view date) {
  std::string_view d = TrimSpace(date);
  if (d.size() != 8 || !AllDigits(d)) return {};
  int year = Number(d.substr(0, 4)), month = Number(d.substr(4, 2)), day = Number(d.substr(6, 2));
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return {};
  return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" + std::string(d.substr(6, 2));
}

bool Measurable(const Env& env, std::string_view p) {
  std::string clean = path::Clean(p);
  if (!path::IsAbs(clean) || path::Dir(clean) == clean) return false;
  // Installers that name a shared root as their location would make one
  // program look as large as the whole folder.
  std::string folded = Lower(clean);
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramData", "USERPROFILE", "SystemRoot"}) {
    std::string v = env.Get(name);
    if (!v.empty() && Lower(path::Clean(v)) == folded) return false;
  }
  return true;
}

std::uint64_t DirSize(Files& files, const std::string& root) {
  std::uint64_t total = 0;
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    // A folder that cannot be read adds nothing; the walk goes on.
    (void)files.Scan(dir, [&](const FileInfo& f) {
      if (f.dir) {
        pending.push_back(path::Join({dir, f.name}));
      } else if (f.regular) {
        total += f.size;
      }
    });
  }
  return total;
}

void MeasureAll(Files& files, const std::vector<Measure>& jobs, std::size_t limit) {
  RunAtMost(limit, jobs.size(), [&](std::size_t i) { *jobs[i].size = DirSize(files, jobs[i].path); });
}

std::vector<App> ListApps(const Sys& sys) {
  std::vector<Entry> entries = Read(*sys.registry);
  std::vector<App> apps;
  std::vector<std::string> locations;
  for (const auto& e : entries) {
    if (e.has_parent || e.uninstall.empty() || IEquals(e.name, "Veskari") || IEquals(e.name, "Corvane") ||
        IsUpdateName(e.name))
      continue;
    apps.push_back(App{e.id, e.name, e.version, e.publisher, e.size, FormatDate(e.date), path::VolumeName(e.location),
                       IsShared(e)});
    locations.push_back(e.location);
  }
  std::vector<Measure> jobs;
  for (std::size_t i = 0; i < apps.size(); ++i)
    if (apps[i].size == 0 && !locations[i].empty() && Measurable(*sys.env, locations[i]))
      jobs.push_back({locations[i], &apps[i].size});
  MeasureAll(*sys.files, jobs, 8);
  std::stable_sort(apps.begin(), apps.end(), [](const App& a, const App& b) {
    if (a.size != b.size) return a.size > b.size;
    return Lower(a.name) < Lower(b.name);
  });
  return apps;
}

Status UninstallApp(const Sys& sys, std::string_view id) {
  for (const auto& e : Read(*sys.registry))
    if (e.id == id && !e.uninstall.empty() && !e.has_parent) return Launch(sys, e);
  return Fail(kNoLongerListed);
}

}  // namespace vk::oldver
