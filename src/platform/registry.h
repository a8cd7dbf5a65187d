#pragma once
// The registry port: keys and values, with the Windows error code kept.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vk::reg {

enum class Root { LocalMachine, CurrentUser };

// Access rights, with the values Windows gives them.
inline constexpr std::uint32_t kQueryValue = 0x0001;
inline constexpr std::uint32_t kSetValue = 0x0002;
inline constexpr std::uint32_t kCreateSubKey = 0x0004;
inline constexpr std::uint32_t kEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kRead = 0x20019;
inline constexpr std::uint32_t kAllAccess = 0xF003F;

enum class Type : std::uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7, Qword = 11 };

struct Value {
  Type type = Type::None;
  std::string text;                 // Sz and ExpandSz, as stored (references not expanded)
  std::vector<std::uint8_t> bytes;  // Binary, and the raw data of any other type
  std::uint64_t number = 0;         // Dword and Qword
};

// An open key; closed when destroyed.
struct Key {
  virtual ~Key() = default;
  virtual Result<std::vector<std::string>> Subkeys() = 0;
  virtual Result<std::vector<std::string>> ValueNames() = 0;
  virtual Result<Value> Read(std::string_view name) = 0;
  virtual Status Write(std::string_view name, const Value& v) = 0;
  virtual Status DeleteValue(std::string_view name) = 0;

  // Typed reads: a value of another type is an error.
  Result<std::string> ReadText(std::string_view name);  // REG_SZ or REG_EXPAND_SZ
  Result<std::vector<std::uint8_t>> ReadBinary(std::string_view name);
  Result<std::uint64_t> ReadInteger(std::string_view name);  // REG_DWORD or REG_QWORD
  Status WriteText(std::string_view name, std::string_view text, Type type = Type::Sz);
  Status WriteBinary(std::string_view name, std::vector<std::uint8_t> bytes);
  Status WriteDword(std::string_view name, std::uint32_t v);
  Status WriteQword(std::string_view name, std::uint64_t v);
};

// Failures carry the Windows error code (access denied is 5, a missing key or value 2).
struct Registry {
  virtual ~Registry() = default;
  virtual Result<std::unique_ptr<Key>> Open(Root root, std::string_view path, std::uint32_t access) = 0;
  // Creates the key (non-volatile) when missing, then opens it.
  virtual Result<std::unique_ptr<Key>> Create(Root root, std::string_view path, std::uint32_t access) = 0;
  // Deletes a key that has no sub-keys.
  virtual Status DeleteKey(Root root, std::string_view path) = 0;
};

// The message every registry call answers where there is no registry.
inline constexpr const char* kNoRegistry = "not available on this system";

}  // namespace vk::reg
