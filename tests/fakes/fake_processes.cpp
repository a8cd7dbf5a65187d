#include "fakes/fake_processes.h"

namespace vk::fakes {

FakeVersion FakeVersion::Under(const std::string& key, std::map<std::string, std::u16string> fields) {
  FakeVersion v;
  for (auto& [name, text] : fields) v.strings["\\StringFileInfo\\" + key + "\\" + name] = text;
  return v;
}

std::optional<std::vector<std::uint8_t>> FakeVersion::Bytes(const std::string& sub_block) const {
  if (sub_block == "\\VarFileInfo\\Translation") return translation;
  return std::nullopt;
}

std::optional<std::u16string> FakeVersion::Text(const std::string& sub_block) const {
  auto it = strings.find(sub_block);
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

// Reads the live table, as a handle to a running process would.
struct FakeHandle final : ProcessHandle {
  FakeProcesses& owner;
  std::int32_t id;
  FakeHandle(FakeProcesses& o, std::int32_t pid) : owner(o), id(pid) {}

  std::int32_t Pid() const override { return id; }

  Result<FakeProcess> Entry() const {
    auto it = owner.table_.find(id);
    if (it == owner.table_.end()) return Fail("the process has exited", 87);
    return it->second;
  }
  Result<std::string> Name() override {
    std::lock_guard lock(owner.mu_);
    FakeProcess p = TRY(Entry());
    if (p.name_fails) return Fail("access denied", 5);
    return p.name;
  }
  Result<std::string> Exe() override {
    std::lock_guard lock(owner.mu_);
    ++owner.exe_reads_;
    FakeProcess p = TRY(Entry());
    if (p.exe.empty()) return Fail("access denied", 5);
    return p.exe;
  }
  Result<double> CpuSeconds() override {
    std::lock_guard lock(owner.mu_);
    return TRY(Entry()).cpu_seconds;
  }
  Result<std::uint64_t> WorkingSet() override {
    std::lock_guard lock(owner.mu_);
    return TRY(Entry()).rss;
  }
  Result<std::int32_t> Parent() override {
    std::lock_guard lock(owner.mu_);
    return TRY(Entry()).parent;
  }
  Status Terminate() override {
    std::lock_guard lock(owner.mu_);
    FakeProcess p = TRY(Entry());
    if (p.terminate_error) return Fail(*p.terminate_error);
    owner.table_.erase(id);
    owner.terminated_.push_back(id);
    return {};
  }
};

void FakeProcesses::Put(std::int32_t pid, FakeProcess p) {
  std::lock_guard lock(mu_);
  table_[pid] = std::move(p);
}

void FakeProcesses::Remove(std::int32_t pid) {
  std::lock_guard lock(mu_);
  table_.erase(pid);
}

void FakeProcesses::AddCpu(std::int32_t pid, double seconds) {
  std::lock_guard lock(mu_);
  table_.at(pid).cpu_seconds += seconds;
}

void FakeProcesses::SetVersion(const std::string& path, FakeVersion v) {
  std::lock_guard lock(mu_);
  versions_[path] = std::move(v);
}

int FakeProcesses::Opens() const {
  std::lock_guard lock(mu_);
  return opens_;
}
int FakeProcesses::ExeReads() const {
  std::lock_guard lock(mu_);
  return exe_reads_;
}
int FakeProcesses::VersionReads() const {
  std::lock_guard lock(mu_);
  return version_reads_;
}
std::vector<std::int32_t> FakeProcesses::Terminated() const {
  std::lock_guard lock(mu_);
  return terminated_;
}
bool FakeProcesses::Alive(std::int32_t pid) const {
  std::lock_guard lock(mu_);
  return table_.contains(pid);
}

Result<std::vector<std::int32_t>> FakeProcesses::Pids() {
  std::lock_guard lock(mu_);
  if (enumerate_error) return Fail(*enumerate_error);
  std::vector<std::int32_t> out;
  for (const auto& [pid, p] : table_) out.push_back(pid);
  return out;
}

Result<std::unique_ptr<ProcessHandle>> FakeProcesses::Open(std::int32_t pid) {
  std::lock_guard lock(mu_);
  ++opens_;
  auto it = table_.find(pid);
  if (it == table_.end() || it->second.open_fails) return Fail("The parameter is incorrect.", 87);
  return std::make_unique<FakeHandle>(*this, pid);
}

Result<std::unique_ptr<VersionResource>> FakeProcesses::OpenVersionResource(const std::string& path) {
  std::lock_guard lock(mu_);
  ++version_reads_;
  auto it = versions_.find(path);
  if (it == versions_.end()) return Fail("The specified resource type cannot be found in the image file.", 1813);
  return std::make_unique<FakeVersion>(it->second);
}

}  // namespace vk::fakes
