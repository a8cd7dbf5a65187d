#include "fakes/fake_registry.h"

#include <algorithm>

#include "base/text.h"

namespace vk::fakes {

struct FakeRegistry::Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> children;
  std::vector<std::pair<std::string, reg::Value>> values;

  Node* child(std::string_view n) const {
    for (const auto& c : children)
      if (iequals(c->name, n)) return c.get();
    return nullptr;
  }
};

namespace {

std::vector<std::string> split(std::string_view path) {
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

std::unexpected<Error> not_found_error() { return fail("The system cannot find the file specified.", kErrFileNotFound); }
std::unexpected<Error> access_error() { return fail("Access is denied.", kErrAccessDenied); }

}  // namespace

class FakeKey final : public reg::Key {
 public:
  FakeKey(FakeRegistry& r, FakeRegistry::Node* n, std::uint32_t access) : r_(r), n_(n), access_(access) {}

  Result<std::vector<std::string>> subkeys() override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kEnumerateSubKeys)) return access_error();
    std::vector<std::string> out;
    for (const auto& c : n_->children) out.push_back(c->name);
    return out;
  }
  Result<std::vector<std::string>> value_names() override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kQueryValue)) return access_error();
    std::vector<std::string> out;
    for (const auto& [name, v] : n_->values) out.push_back(name);
    return out;
  }
  Result<reg::Value> read(std::string_view name) override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kQueryValue)) return access_error();
    for (const auto& [n, v] : n_->values)
      if (iequals(n, name)) return v;
    return not_found_error();
  }
  Status write(std::string_view name, const reg::Value& v) override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kSetValue)) return access_error();
    for (auto& [n, old] : n_->values)
      if (iequals(n, name)) {
        old = v;
        return {};
      }
    n_->values.emplace_back(std::string(name), v);
    return {};
  }
  Status delete_value(std::string_view name) override {
    std::lock_guard lock(r_.mu_);
    if (!(access_ & reg::kSetValue)) return access_error();
    auto it = std::find_if(n_->values.begin(), n_->values.end(), [&](const auto& p) { return iequals(p.first, name); });
    if (it == n_->values.end()) return not_found_error();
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

FakeRegistry::Node* FakeRegistry::find(reg::Root root, std::string_view path) const {
  Node* n = root == reg::Root::LocalMachine ? lm_.get() : cu_.get();
  for (const auto& part : split(path)) {
    n = n->child(part);
    if (!n) return nullptr;
  }
  return n;
}

FakeRegistry::Node* FakeRegistry::make(reg::Root root, std::string_view path) {
  Node* n = root == reg::Root::LocalMachine ? lm_.get() : cu_.get();
  for (const auto& part : split(path)) {
    Node* c = n->child(part);
    if (!c) {
      n->children.push_back(std::make_unique<Node>());
      c = n->children.back().get();
      c->name = part;
    }
    n = c;
  }
  return n;
}

bool FakeRegistry::denied(reg::Root root, std::string_view path, std::uint32_t access) const {
  std::string p = ascii_lower(path);
  for (const auto& [r, d, rights] : denials_) {
    if (r != root || !(rights & access)) continue;
    if (p == d || (p.size() > d.size() && p.compare(0, d.size(), d) == 0 && p[d.size()] == '\\')) return true;
  }
  return false;
}

void FakeRegistry::set(reg::Root root, std::string_view path, std::string_view name, reg::Value v) {
  std::lock_guard lock(mu_);
  Node* n = make(root, path);
  for (auto& [k, old] : n->values)
    if (iequals(k, name)) {
      old = std::move(v);
      return;
    }
  n->values.emplace_back(std::string(name), std::move(v));
}

void FakeRegistry::set_text(reg::Root root, std::string_view path, std::string_view name, std::string_view text,
                            reg::Type type) {
  reg::Value v;
  v.type = type;
  v.text = std::string(text);
  set(root, path, name, v);
}

void FakeRegistry::set_dword(reg::Root root, std::string_view path, std::string_view name, std::uint32_t x) {
  reg::Value v;
  v.type = reg::Type::Dword;
  v.number = x;
  set(root, path, name, v);
}

void FakeRegistry::set_qword(reg::Root root, std::string_view path, std::string_view name, std::uint64_t x) {
  reg::Value v;
  v.type = reg::Type::Qword;
  v.number = x;
  set(root, path, name, v);
}

void FakeRegistry::set_binary(reg::Root root, std::string_view path, std::string_view name, std::vector<std::uint8_t> b) {
  reg::Value v;
  v.type = reg::Type::Binary;
  v.bytes = std::move(b);
  set(root, path, name, v);
}

void FakeRegistry::add_key(reg::Root root, std::string_view path) {
  std::lock_guard lock(mu_);
  make(root, path);
}

void FakeRegistry::deny(reg::Root root, std::string_view path, std::uint32_t rights) {
  std::lock_guard lock(mu_);
  denials_.emplace_back(root, ascii_lower(path), rights);
}

std::optional<reg::Value> FakeRegistry::get(reg::Root root, std::string_view path, std::string_view name) const {
  std::lock_guard lock(mu_);
  Node* n = find(root, path);
  if (!n) return std::nullopt;
  for (const auto& [k, v] : n->values)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

bool FakeRegistry::has_key(reg::Root root, std::string_view path) const {
  std::lock_guard lock(mu_);
  return find(root, path) != nullptr;
}

std::vector<std::string> FakeRegistry::opens() const {
  std::lock_guard lock(mu_);
  return opens_;
}

Result<std::unique_ptr<reg::Key>> FakeRegistry::open(reg::Root root, std::string_view path, std::uint32_t access) {
  std::lock_guard lock(mu_);
  opens_.push_back(strf("%s|%s|%u", root == reg::Root::LocalMachine ? "HKLM" : "HKCU", std::string(path).c_str(), access));
  Node* n = find(root, path);
  if (!n) return not_found_error();
  if (denied(root, path, access)) return access_error();
  return std::make_unique<FakeKey>(*this, n, access);
}

Result<std::unique_ptr<reg::Key>> FakeRegistry::create(reg::Root root, std::string_view path, std::uint32_t access) {
  std::lock_guard lock(mu_);
  opens_.push_back(strf("%s|%s|%u", root == reg::Root::LocalMachine ? "HKLM" : "HKCU", std::string(path).c_str(), access));
  if (denied(root, path, access | reg::kCreateSubKey)) return access_error();
  return std::make_unique<FakeKey>(*this, make(root, path), access);
}

Status FakeRegistry::delete_key(reg::Root root, std::string_view path) {
  std::lock_guard lock(mu_);
  auto parts = split(path);
  if (parts.empty()) return access_error();
  Node* n = find(root, path);
  if (!n) return not_found_error();
  if (!n->children.empty()) return access_error();
  if (denied(root, path, reg::kAllAccess)) return access_error();
  std::string parent_path;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent_path += parts[i] + "\\";
  Node* parent = find(root, parent_path);
  auto& kids = parent->children;
  kids.erase(std::find_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == n; }));
  return {};
}

}  // namespace vk::fakes
