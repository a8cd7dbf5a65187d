#include "fakes/fake_registry.h"

#include <algorithm>

#include "base/text.h"

namespace vk::fakes {

struct FakeRegistry::Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> children;
  std::vector<std::pair<std::string, reg::Value>> values;

  Node* Child(std::string_view n) const {
    for (const auto& c : children)
      if (IEquals(c->name, n)) return c.get();
    return nullptr;
  }
};

namespace {

std::vector<std::string> Split(std::string_view path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '\\') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::unexpected<Error> NotFoundError() { return Fail("The system cannot find the file specified.", kErrFileNotFound); }
std::unexpected<Error> AccessError() { return Fail("Access is denied.", kErrAccessDenied); }

}  // namespace

class FakeKey final : public reg::Key {
 public:
  FakeKey(FakeRegistry& r, FakeRegistry::Node* n, std::uint32_t access) : r_(r), n_(n), access_(access) {}

  Result<std::vector<std::string>> Subkeys() override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kEnumerateSubKeys)) return AccessError();
    std::vector<std::string> out;
    for (const auto& c : n_->children) out.push_back(c->name);
    return out;
  }
  Result<std::vector<std::string>> ValueNames() override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kQueryValue)) return AccessError();
    std::vector<std::string> out;
    for (const auto& [name, v] : n_->values) out.push_back(name);
    return out;
  }
  Result<reg::Value> Read(std::string_view name) override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kQueryValue)) return AccessError();
    for (const auto& [n, v] : n_->values)
      if (IEquals(n, name)) return v;
    return NotFoundError();
  }
  Status Write(std::string_view name, const reg::Value& v) override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kSetValue)) return AccessError();
    for (auto& [n, old] : n_->values)
      if (IEquals(n, name)) {
        old = v;
        return {};
      }
    n_->values.emplace_back(std::string(name), v);
    return {};
  }
  Status DeleteValue(std::string_view name) override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kSetValue)) return AccessError();
    auto it = std::find_if(n_->values.begin(), n_->values.end(), [&](const auto& p) { return IEquals(p.first, name); });
    if (it == n_->values.end()) return NotFoundError();
    n_->values.erase(it);
    return {};
  }

 private:
  FakeRegistry& r_;
  FakeRegistry::Node* n_;
  std::uint32_t access_;
};

FakeRegistry::FakeRegistry() : lm_(std::make_unique<Node>()), cu_(std::make_unique<Node>()) {}
FakeRegistry::~FakeRegistry() = default;

FakeRegistry::Node* FakeRegistry::Find(reg::Root root, std::string_view path) const {
  Node* n = root == reg::Root::LocalMachine ? lm_.get() : cu_.get();
  for (const auto& part : Split(path)) {
    n = n->Child(part);
    if (!n) return nullptr;
  }
  return n;
}

FakeRegistry::Node* FakeRegistry::Make(reg::Root root, std::string_view path) {
  Node* n = root == reg::Root::LocalMachine ? lm_.get() : cu_.get();
  for (const auto& part : Split(path)) {
    Node* c = n->Child(part);
    if (!c) {
      n->children.push_back(std::make_unique<Node>());
      c = n->children.back().get();
      c->name = part;
    }
    n = c;
  }
  return n;
}

bool FakeRegistry::Denied(reg::Root root, std::string_view path, std::uint32_t access) const {
  std::string p = AsciiLower(path);
  for (const auto& [r, d, rights] : denials_) {
    if (r != root || !(rights & access)) continue;
    if (p == d || (p.size() > d.size() && p.compare(0, d.size(), d) == 0 && p[d.size()] == '\\')) return true;
  }
  return false;
}

void FakeRegistry::Set(reg::Root root, std::string_view path, std::string_view name, reg::Value v) {
  std::lock_guard lock(mu_);
  Node* n = Make(root, path);
  for (auto& [k, old] : n->values)
    if (IEquals(k, name)) {
      old = std::move(v);
      return;
    }
  n->values.emplace_back(std::string(name), std::move(v));
}

void FakeRegistry::SetText(reg::Root root, std::string_view path, std::string_view name, std::string_view text,
                           reg::Type type) {
  reg::Value v;
  v.type = type;
  v.text = std::string(text);
  Set(root, path, name, v);
}

void FakeRegistry::SetDword(reg::Root root, std::string_view path, std::string_view name, std::uint32_t x) {
  reg::Value v;
  v.type = reg::Type::Dword;
  v.number = x;
  Set(root, path, name, v);
}

void FakeRegistry::SetQword(reg::Root root, std::string_view path, std::string_view name, std::uint64_t x) {
  reg::Value v;
  v.type = reg::Type::Qword;
  v.number = x;
  Set(root, path, name, v);
}

void FakeRegistry::SetBinary(reg::Root root, std::string_view path, std::string_view name,
                             std::vector<std::uint8_t> b) {
  reg::Value v;
  v.type = reg::Type::Binary;
  v.bytes = std::move(b);
  Set(root, path, name, v);
}

void FakeRegistry::AddKey(reg::Root root, std::string_view path) {
  std::lock_guard lock(mu_);
  Make(root, path);
}

void FakeRegistry::Deny(reg::Root root, std::string_view path, std::uint32_t rights) {
  std::lock_guard lock(mu_);
  denials_.emplace_back(root, AsciiLower(path), rights);
}

std::optional<reg::Value> FakeRegistry::Get(reg::Root root, std::string_view path, std::string_view name) const {
  std::lock_guard lock(mu_);
  Node* n = Find(root, path);
  if (!n) return std::nullopt;
  for (const auto& [k, v] : n->values)
    if (IEquals(k, name)) return v;
  return std::nullopt;
}

bool FakeRegistry::HasKey(reg::Root root, std::string_view path) const {
  std::lock_guard lock(mu_);
  return Find(root, path) != nullptr;
}

std::vector<std::string> FakeRegistry::Opens() const {
  std::lock_guard lock(mu_);
  return opens_;
}

Result<std::unique_ptr<reg::Key>> FakeRegistry::Open(reg::Root root, std::string_view path, std::uint32_t access) {
  std::lock_guard lock(mu_);
  opens_.push_back(
      Strf("%s|%s|%u", root == reg::Root::LocalMachine ? "HKLM" : "HKCU", std::string(path).c_str(), access));
  Node* n = Find(root, path);
  if (!n) return NotFoundError();
  if (Denied(root, path, access)) return AccessError();
  return std::make_unique<FakeKey>(*this, n, access);
}

Result<std::unique_ptr<reg::Key>> FakeRegistry::Create(reg::Root root, std::string_view path, std::uint32_t access) {
  std::lock_guard lock(mu_);
  opens_.push_back(
      Strf("%s|%s|%u", root == reg::Root::LocalMachine ? "HKLM" : "HKCU", std::string(path).c_str(), access));
  if (Denied(root, path, access | reg::kCreateSubKey)) return AccessError();
  return std::make_unique<FakeKey>(*this, Make(root, path), access);
}

Status FakeRegistry::DeleteKey(reg::Root root, std::string_view path) {
  std::lock_guard lock(mu_);
  auto parts = Split(path);
  if (parts.empty()) return AccessError();
  Node* n = Find(root, path);
  if (!n) return NotFoundError();
  if (!n->children.empty()) return AccessError();
  if (Denied(root, path, reg::kAllAccess)) return AccessError();
  std::string parent_path;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent_path += parts[i] + "\\";
  Node* parent = Find(root, parent_path);
  auto& kids = parent->children;
  kids.erase(std::find_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == n; }));
  return {};
}

}  // namespace vk::fakes
