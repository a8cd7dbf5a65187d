// Old versions: programs installed more than once in different versions.
#include <algorithm>
#include <charconv>
#include <map>

#include "base/json.h"
#include "base/text.h"
#include "oldver/oldver.h"
#include "oldver/patterns.h"
#include "platform/sys.h"

namespace vk::oldver {
namespace {

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

void SortOlds(std::vector<Old>& olds) {
  std::stable_sort(olds.begin(), olds.end(), [](const Old& a, const Old& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.name < b.name;
  });
}

}  // namespace

Json ToJson(const Old& o) {
  return {{"id", o.id},     {"name", o.name},  {"version", o.version}, {"publisher", o.publisher},
          {"size", o.size}, {"newer", o.newer}};
}

std::string Arch(std::string_view name) {
  std::string n = Lower(name);
  if (Contains(n, "x86") || Contains(n, "32-bit") || Contains(n, "32 bit")) return "x86";
  if (Contains(n, "x64") || Contains(n, "64-bit") || Contains(n, "64 bit")) return "x64";
  return {};
}

std::string GroupKey(const Entry& e) {
  if (e.has_parent || e.uninstall.empty()) return {};
  std::string publisher = Lower(TrimSpace(e.publisher));
  if (Contains(publisher, "microsoft")) return {};
  std::string n = Lower(e.name);
  for (auto k : kSharedKeywords)
    if (Contains(n, k)) return {};
  if (n.size() > kMaxMatched) return {};
  const Patterns& re = CompiledPatterns();
  n = std::regex_replace(n, re.parens, " ");
  n = std::regex_replace(n, re.version, " ");
  n = std::regex_replace(n, re.separators, " ");
  std::string stem(TrimSpace(n));
  if (stem.size() <= 2) return {};
  return publisher + "|" + stem + "|" + Arch(e.name);
}

std::vector<std::int64_t> ParseVersion(std::string_view version) {
  std::vector<std::int64_t> out;
  if (version.size() > kMaxMatched) return out;
  const std::regex& digits = CompiledPatterns().digits;
  for (std::cregex_iterator it(version.data(), version.data() + version.size(), digits), end; it != end; ++it) {
    std::int64_t v = 0;
    const char* first = (*it)[0].first;
    const char* last = (*it)[0].second;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last) return {};
    out.push_back(v);
  }
  return out;
}

int CmpVersion(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::int64_t x = i < a.size() ? a[i] : 0;
    std::int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::vector<Old> Find(const std::vector<Entry>& entries) {
  struct Member {
    const Entry* e;
    std::vector<std::int64_t> version;
  };
  std::vector<std::vector<Member>> groups;
  std::map<std::string, std::size_t> index;
  for (const auto& e : entries) {
    std::string key = GroupKey(e);
    if (key.empty()) continue;
    auto v = ParseVersion(e.version);
    if (v.empty()) continue;
    auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back({&e, std::move(v)});
  }
  std::vector<Old> olds;
  for (const auto& g : groups) {
    if (g.size() < 2) continue;
    const Member* newest = &g[0];
    for (const auto& m : g)
      if (CmpVersion(m.version, newest->version) > 0) newest = &m;
    std::string newer(TrimSpace(newest->e->name + " (" + newest->e->version + ")"));
    for (const auto& m : g)
      if (CmpVersion(m.version, newest->version) < 0)
        olds.push_back(Old{m.e->id, m.e->name, m.e->version, m.e->publisher, m.e->size, newer});
  }
  SortOlds(olds);
  return olds;
}

std::vector<Old> Scan(const Sys& sys) {
  std::vector<Entry> entries = Read(*sys.registry);
  std::map<std::string, std::string, std::less<>> locations;
  for (const auto& e : entries) locations[e.id] = e.location;
  std::vector<Old> olds = Find(entries);
  std::vector<Measure> jobs;
  for (auto& o : olds) {
    const std::string& loc = locations[o.id];
    if (o.size == 0 && !loc.empty() && Measurable(*sys.env, loc)) jobs.push_back({loc, &o.size});
  }
  MeasureAll(*sys.files, jobs, 0);
  SortOlds(olds);
  return olds;
}

Status Uninstall(const Sys& sys, std::string_view id) {
  std::vector<Entry> entries = Read(*sys.registry);
  std::vector<Old> olds = Find(entries);
  if (std::none_of(olds.begin(), olds.end(), [&](const Old& o) { return o.id == id; })) return Fail(kNoLongerOlder);
  auto e = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.id == id; });
  return Launch(sys, *e);
}

}  // namespace vk::oldver
