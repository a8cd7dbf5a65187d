#include "fakes/fake_processes.h"

namespace vk::fakes {

FakeVersion FakeVersion::under(const std::string& key, std::map<std::string, std::u16string> fields) {
  FakeVersion v;
  for (auto& [name, text] : fields) v.strings["\\StringFileInfo\\" + key + "\\" + name] = text;
  return v;
}

std::optional<std::vector<std::uint8_t>> FakeVersion::bytes(const std::string& sub_block) const {
  if (sub_block == "\\VarFileInfo\\Translation") return translation;
  return std::nullopt;
}

std::optional<std::u16string> FakeVersion::text(const std::string& sub_block) const {
  auto it = strings.find(sub_block);
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

// Reads the live table, as a handle to a running process would.
struct FakeHandle final : ProcessHandle {
  FakeProcesses& owner;
  std::int32_t id;
  FakeHandle(FakeProcesses& o, std::int32_t pid) : owner(o), id(pid) {}

  std::int32_t pid() const override { return id; }

  Result<FakeProcess> entry() const {
    auto it = owner.table_.find(id);
    if (it == owner.table_.end()) return fail("the process has exited", 87);
    return it->second;
  }
  Result<std::string> name() override {
    std::lock_guard lock(owner.mu_);
    FakeProcess p = TRY(entry());
    if (p.name_fails) return fail("access denied", 5);
    return p.name;
  }
  Result<std::string> exe() override {
    std::lock_guard lock(owner.mu_);
    ++owner.exe_reads_;
    FakeProcess p = TRY(entry());
    if (p.exe.empty()) return fail("access denied", 5);
    return p.exe;
  }
  Result<double> cpu_seconds() override {
    std::lock_guard lock(owner.mu_);
    return TRY(entry()).cpu_seconds;
  }
  Result<std::uint64_t> working_set() override {
    std::lock_guard lock(owner.mu_);
    return TRY(entry()).rss;
  }
  Result<std::int32_t> parent() override {
    std::lock_guard lock(owner.mu_);
    return TRY(entry()).parent;
  }
  Status terminate() override {
    std::lock_guard lock(owner.mu_);
    FakeProcess p = TRY(entry());
    if (p.terminate_error) return fail(*p.terminate_error);
    owner.table_.erase(id);
    owner.terminated_.push_back(id);
    return {};
  }
};

void FakeProcesses::put(std::int32_t pid, FakeProcess p) {
  std::lock_guard lock(mu_);
  table_[pid] = std::move(p);
}

void FakeProcesses::remove(std::int32_t pid) {
  std::lock_guard lock(mu_);
  table_.erase(pid);
}

void FakeProcesses::add_cpu(std::int32_t pid, double seconds) {
  std::lock_guard lock(mu_);
  table_.at(pid).cpu_seconds += seconds;
}

void FakeProcesses::set_version(const std::string& path, FakeVersion v) {
  std::lock_guard lock(mu_);
  versions_[path] = std::move(v);
}

int FakeProcesses::opens() const {
  std::lock_guard lock(mu_);
  return opens_;
}
int FakeProcesses::exe_reads() const {
  std::lock_guard lock(mu_);
  return exe_reads_;
}
int FakeProcesses::version_reads() const {
  std::lock_guard lock(mu_);
  return version_reads_;
}
std::vector<std::int32_t> FakeProcesses::terminated() const {
  std::lock_guard lock(mu_);
  return terminated_;
}
bool FakeProcesses::alive(std::int32_t pid) const {
  std::lock_guard lock(mu_);
  return table_.contains(pid);
}

Result<std::vector<std::int32_t>> FakeProcesses::pids() {
  std::lock_guard lock(mu_);
  if (enumerate_error) return fail(*enumerate_error);
  std::vector<std::int32_t> out;
  for (const auto& [pid, p] : table_) out.push_back(pid);
  return out;
}

Result<std::unique_ptr<ProcessHandle>> FakeProcesses::open(std::int32_t pid) {
  std::lock_guard lock(mu_);
  ++opens_;
  auto it = table_.find(pid);
  if (it == table_.end() || it->second.open_fails) return fail("The parameter is incorrect.", 87);
  return std::make_unique<FakeHandle>(*this, pid);
}

Result<std::unique_ptr<VersionResource>> FakeProcesses::version_resource(const std::string& path) {
  std::lock_guard lock(mu_);
  ++version_reads_;
  auto it = versions_.find(path);
  if (it == versions_.end()) return fail("The specified resource type cannot be found in the image file.", 1813);
  return std::make_unique<FakeVersion>(it->second);
}

}  // namespace vk::fakes
