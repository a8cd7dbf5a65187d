#include "platform/posix/sysinfo_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "base/text.h"

namespace vk::linux_parse {
namespace {

// Calls fn(line) for each line, without its line break.
template <class Fn>
void EachLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    auto end = text.find('\n');
    fn(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool ToU64(std::string_view s, std::uint64_t& v) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// Mount points escape space, tab, line break and backslash as three octal digits.
std::string UnescapeOctal(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      int v = 0;
      bool ok = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        char c = s[i + k];
        if (c < '0' || c > '7') ok = false;
        v = v * 8 + (c - '0');
      }
      if (ok) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::vector<Processor> Cpuinfo(std::string_view text) {
  struct Package {
    std::string id;
    std::string name;
    long cores = -1;  // "cpu cores", when given
    std::set<std::string> core_ids;
    long logical = 0;
  };
  std::vector<Package> packages;
  std::map<std::string, std::string> block;
  auto commit = [&] {
    if (!block.contains("processor")) {
      block.clear();
      return;
    }
    const std::string& id = block["physical id"];
    auto it = std::find_if(packages.begin(), packages.end(), [&](const Package& p) { return p.id == id; });
    if (it == packages.end()) it = packages.insert(packages.end(), Package{id});
    if (it->name.empty()) it->name = block["model name"];
    if (auto c = block.find("cpu cores"); c != block.end()) {
      std::uint64_t n = 0;
      if (ToU64(c->second, n)) it->cores = static_cast<long>(n);
    }
    if (auto c = block.find("core id"); c != block.end()) it->core_ids.insert(c->second);
    ++it->logical;
    block.clear();
  };
  EachLine(text, [&](std::string_view line) {
    auto colon = line.find(':');
    if (TrimSpace(line).empty()) {
      commit();
      return;
    }
    if (colon == std::string_view::npos) return;
    block[std::string(TrimSpace(line.substr(0, colon)))] = std::string(TrimSpace(line.substr(colon + 1)));
  });
  commit();

  std::vector<Processor> out;
  for (const auto& p : packages) {
    long cores = p.cores >= 0 ? p.cores : !p.core_ids.empty() ? static_cast<long>(p.core_ids.size()) : p.logical;
    out.push_back({p.name, cores});
  }
  return out;
}

Result<CpuTimes> StatCpu(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  auto f = Fields(line);
  if (f.size() < 5 || f[0] != "cpu") return Fail("no processor totals in /proc/stat");
  // user nice system idle iowait irq softirq steal; guest time is already inside user and nice.
  std::uint64_t v[8] = {};
  for (std::size_t i = 1; i < f.size() && i <= 8; ++i)
    if (!ToU64(f[i], v[i - 1])) return Fail("unreadable processor totals in /proc/stat");
  double total = 0;
  for (auto x : v) total += static_cast<double>(x);
  double idle = static_cast<double>(v[3] + v[4]);
  return CpuTimes{total - idle, total};
}

Result<MemoryStatus> Meminfo(std::string_view text) {
  std::map<std::string, std::uint64_t> kb;
  EachLine(text, [&](std::string_view line) {
    auto f = Fields(line);
    if (f.size() < 2 || f[0].empty() || f[0].back() != ':') return;
    std::uint64_t n = 0;
    if (ToU64(f[1], n)) kb[std::string(f[0].substr(0, f[0].size() - 1))] = n;
  });
  if (!kb.contains("MemTotal") || kb["MemTotal"] == 0) return Fail("no MemTotal in /proc/meminfo");
  MemoryStatus m;
  m.total = kb["MemTotal"] * 1024;
  if (kb.contains("MemAvailable"))
    m.available = kb["MemAvailable"] * 1024;
  else  // kernels before 3.14
    m.available = (kb["MemFree"] + kb["Buffers"] + kb["Cached"]) * 1024;
  if (m.available > m.total) m.available = m.total;
  m.load = static_cast<std::uint32_t>(
      std::lround(static_cast<double>(m.total - m.available) / static_cast<double>(m.total) * 100));
  return m;
}

std::set<std::string> DeviceFilesystems(std::string_view text) {
  std::set<std::string> out;
  EachLine(text, [&](std::string_view line) {
    auto f = Fields(line);
    if (f.size() == 1) out.insert(std::string(f[0]));  // "nodev <type>" has two fields
  });
  return out;
}

std::vector<Drive> Mountinfo(std::string_view text, const std::set<std::string>& real,
                             const std::function<bool(const std::string&)>& is_dir) {
  std::vector<Drive> out;
  std::set<std::string> devices;
  EachLine(text, [&](std::string_view line) {
    auto f = Fields(line);
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    if (f.size() < 5 || dash == f.end() || dash + 1 == f.end() || dash - f.begin() < 6) return;
    std::string type(*(dash + 1));
    if (!real.contains(type)) return;
    std::string mount = UnescapeOctal(f[4]);
    if (!is_dir(mount)) return;
    if (!devices.insert(std::string(f[2])).second) return;
    out.push_back({mount, type});
  });
  return out;
}

std::string OsReleaseName(std::string_view text) {
  std::map<std::string, std::string> values;
  EachLine(text, [&](std::string_view line) {
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view v = TrimSpace(line.substr(eq + 1));
    std::string out;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        out += v[i];
      }
    } else {
      out = std::string(v);
    }
    values[std::string(TrimSpace(line.substr(0, eq)))] = out;
  });
  if (!values["PRETTY_NAME"].empty()) return values["PRETTY_NAME"];
  return values["NAME"];
}

}  // namespace vk::linux_parse
