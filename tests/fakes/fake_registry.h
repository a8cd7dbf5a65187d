#pragma once
// An in-memory registry. Key names compare without regard to case, as they do
// on Windows; values keep the order they were first written in. Access rights
// are enforced (reading values needs query, listing sub-keys needs enumerate,
// writing needs set), and paths can be made to refuse access.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace vk::fakes {

class FakeRegistry final : public reg::Registry {
 public:
  struct Node;

  // Sets a value, creating the keys on the way.
  void Set(reg::Root root, std::string_view path, std::string_view name, reg::Value v);
  void SetText(reg::Root root, std::string_view path, std::string_view name, std::string_view text,
               reg::Type type = reg::Type::Sz);
  void SetDword(reg::Root root, std::string_view path, std::string_view name, std::uint32_t v);
  void SetQword(reg::Root root, std::string_view path, std::string_view name, std::uint64_t v);
  void SetBinary(reg::Root root, std::string_view path, std::string_view name, std::vector<std::uint8_t> v);
  void AddKey(reg::Root root, std::string_view path);
  // Opening or creating the key at this path (or below it) for any of these rights answers access denied.
  void Deny(reg::Root root, std::string_view path, std::uint32_t rights = reg::kAllAccess | reg::kRead);

  // What is stored now, for assertions.
  std::optional<reg::Value> Get(reg::Root root, std::string_view path, std::string_view name) const;
  bool HasKey(reg::Root root, std::string_view path) const;

  Result<std::unique_ptr<reg::Key>> Open(reg::Root root, std::string_view path, std::uint32_t access) override;
  Result<std::unique_ptr<reg::Key>> Create(reg::Root root, std::string_view path, std::uint32_t access) override;
  Status DeleteKey(reg::Root root, std::string_view path) override;

  // Every open or create, as "root|path|access", for tests that check the rights asked for.
  std::vector<std::string> Opens() const;

  FakeRegistry();
  ~FakeRegistry() override;

 private:
  Node* Find(reg::Root root, std::string_view path) const;
  Node* Make(reg::Root root, std::string_view path);
  bool Denied(reg::Root root, std::string_view path, std::uint32_t access) const;

  mutable std::mutex mu_;
  std::unique_ptr<Node> lm_, cu_;
  std::vector<std::tuple<reg::Root, std::string, std::uint32_t>> denials_;
  std::vector<std::string> opens_;
  friend class FakeKey;
};

}  // namespace vk::fakes
