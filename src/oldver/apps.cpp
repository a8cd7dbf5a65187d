// The installed-program inventory: reading the uninstall keys, the Apps list
// and uninstalling a listed program.
#include <algorithm>
#include <semaphore>
#include <system_error>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "oldver/oldver.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::oldver {
namespace {

std::string text_value(reg::Key& key, std::string_view name) { return key.read_text(name).value_or(std::string()); }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

nlohmann::ordered_json to_json(const App& a) {
  return {{"id", a.id},     {"name", a.name},   {"version", a.version},           {"publisher", a.publisher},
          {"size", a.size}, {"installDate", a.install_date}, {"drive", a.drive}, {"shared", a.shared}};
}

std::vector<entry> read(reg::Registry& registry) {
  std::vector<entry> out;
  for (const auto& src : uninstallSources) {
    std::vector<std::string> names;
    {
      auto key = registry.open(src.root, src.path, reg::kEnumerateSubKeys);
      if (!key) continue;
      auto list = (*key)->subkeys();
      if (!list) continue;
      names = std::move(*list);
    }
    for (const auto& sub : names) {
      auto key = registry.open(src.root, std::string(src.path) + "\\" + sub, reg::kQueryValue);
      if (!key) continue;
      reg::Key& k = **key;
      entry e;
      e.id = std::string(src.prefix) + "|" + sub;
      e.name = text_value(k, "DisplayName");
      e.version = text_value(k, "DisplayVersion");
      e.publisher = text_value(k, "Publisher");
      e.uninstall = text_value(k, "UninstallString");
      std::string location(trim_space(text_value(k, "InstallLocation")));
      std::string_view loc = location;
      while (!loc.empty() && loc.front() == '"') loc.remove_prefix(1);
      while (!loc.empty() && loc.back() == '"') loc.remove_suffix(1);
      e.location = std::string(loc);
      e.date = text_value(k, "InstallDate");
      e.size = k.read_integer("EstimatedSize").value_or(0) * 1024;
      e.has_parent = !text_value(k, "ParentKeyName").empty();
      std::uint64_t system = k.read_integer("SystemComponent").value_or(0);
      if (!e.name.empty() && system == 0) out.push_back(std::move(e));
    }
  }
  return out;
}

bool isUpdateName(std::string_view name) {
  std::string n = lower(name);
  return n.starts_with("update for ") || n.starts_with("security update") || n.starts_with("hotfix") ||
         contains(n, "(kb");
}

bool isShared(const entry& e) {
  if (contains(lower(e.publisher), "microsoft")) return true;
  std::string n = lower(e.name);
  return std::any_of(sharedKeywords.begin(), sharedKeywords.end(), [&](std::string_view k) { return contains(n, k); });
}

std::string formatDate(std::string_view date) {
  std::string_view d = trim_space(date);
  if (d.size() != 8 || !all_digits(d)) return {};
  int year = number(d.substr(0, 4)), month = number(d.substr(4, 2)), day = number(d.substr(6, 2));
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return {};
  return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" + std::string(d.substr(6, 2));
}

bool measurable(const Env& env, std::string_view p) {
  std::string clean = path::clean(p);
  if (!path::is_abs(clean) || path::dir(clean) == clean) return false;
  // Installers that name a shared root as their location would make one
  // program look as large as the whole folder.
  std::string folded = lower(clean);
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramData", "USERPROFILE", "SystemRoot"}) {
    std::string v = env.get(name);
    if (!v.empty() && lower(path::clean(v)) == folded) return false;
  }
  return true;
}

std::uint64_t dirSize(Files& files, const std::string& root) {
  std::uint64_t total = 0;
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    // A folder that cannot be read adds nothing; the walk goes on.
    (void)files.scan(dir, [&](const FileInfo& f) {
      if (f.dir) {
        pending.push_back(path::join({dir, f.name}));
      } else if (f.regular) {
        total += f.size;
      }
    });
  }
  return total;
}

void measureAll(Files& files, const std::vector<Measure>& jobs, std::ptrdiff_t limit) {
  std::counting_semaphore<> slots(limit > 0 ? limit : 0);
  std::vector<std::jthread> workers;
  workers.reserve(jobs.size());
  for (const auto& job : jobs) {
    if (limit > 0) slots.acquire();
    auto work = [&files, &slots, job, limit] {
      *job.size = dirSize(files, job.path);
      if (limit > 0) slots.release();
    };
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      work();  // no thread to be had: measure here
    }
  }
}  // the workers are joined here

std::vector<App> ListApps(const Sys& sys) {
  std::vector<entry> entries = read(*sys.registry);
  std::vector<App> apps;
  std::vector<std::string> locations;
  for (const auto& e : entries) {
    if (e.has_parent || e.uninstall.empty() || iequals(e.name, "Veskari") || iequals(e.name, "Corvane") ||
        isUpdateName(e.name))
      continue;
    apps.push_back(App{e.id, e.name, e.version, e.publisher, e.size, formatDate(e.date), path::volume_name(e.location),
                       isShared(e)});
    locations.push_back(e.location);
  }
  std::vector<Measure> jobs;
  for (std::size_t i = 0; i < apps.size(); ++i)
    if (apps[i].size == 0 && !locations[i].empty() && measurable(*sys.env, locations[i]))
      jobs.push_back({locations[i], &apps[i].size});
  measureAll(*sys.files, jobs, 8);
  std::stable_sort(apps.begin(), apps.end(), [](const App& a, const App& b) {
    if (a.size != b.size) return a.size > b.size;
    return lower(a.name) < lower(b.name);
  });
  return apps;
}

Status UninstallApp(const Sys& sys, std::string_view id) {
  for (const auto& e : read(*sys.registry))
    if (e.id == id && !e.uninstall.empty() && !e.has_parent) return launch(sys, e);
  return fail(kNoLongerListed);
}

}  // namespace vk::oldver
