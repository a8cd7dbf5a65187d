#include <vector>

#include "base/text.h"
#include "platform/native.h"
#include "platform/registry.h"
#include "platform/windows/win.h"

namespace vk {
namespace {

HKEY RootKey(reg::Root r) { return r == reg::Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

Error RegError(LSTATUS code) { return WinError(static_cast<DWORD>(code)); }

// The names an enumeration answers, index after index, the buffer grown
// whenever a name does not fit.
template <class EnumFn>
Result<std::vector<std::string>> Names(std::size_t start_size, EnumFn enumerate) {
  std::vector<std::string> out;
  std::vector<wchar_t> buf(start_size);
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(buf.size());
    LSTATUS s = enumerate(i, buf.data(), &len);
    if (s == ERROR_NO_MORE_ITEMS) break;
    if (s == ERROR_MORE_DATA) {
      buf.resize(buf.size() * 2);
      --i;
      continue;
    }
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    out.push_back(Narrow(std::wstring_view(buf.data(), len)));
  }
  return out;
}

struct WinKey final : reg::Key {
  HKEY h;
  explicit WinKey(HKEY k) : h(k) {}
  WinKey(const WinKey&) = delete;
  WinKey& operator=(const WinKey&) = delete;
  ~WinKey() override { RegCloseKey(h); }

  Result<std::vector<std::string>> Subkeys() override {
    // No RegQueryInfoKey here: it needs the query right, and listing sub-keys
    // must work on a key opened with the enumerate right alone. Key names
    // have at most 255 characters.
    return Names(256, [this](DWORD i, wchar_t* name, DWORD* len) {
      return RegEnumKeyExW(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
    });
  }

  Result<std::vector<std::string>> ValueNames() override {
    DWORD count = 0, max_len = 0;
    LSTATUS s = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &max_len, nullptr,
                                 nullptr, nullptr);
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    return Names(max_len + 2, [this](DWORD i, wchar_t* name, DWORD* len) {
      return RegEnumValueW(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
    });
  }

  Result<reg::Value> Read(std::string_view name) override {
    std::wstring wname = Widen(name);
    DWORD type = 0, size = 0;
    LSTATUS s = RegQueryValueExW(h, wname.c_str(), nullptr, &type, nullptr, &size);
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    std::vector<std::uint8_t> data(size + 2);
    for (;;) {
      size = static_cast<DWORD>(data.size());
      s = RegQueryValueExW(h, wname.c_str(), nullptr, &type, data.data(), &size);
      if (s == ERROR_MORE_DATA) {
        data.resize(size + 2);
        continue;
      }
      if (s != ERROR_SUCCESS) return Fail(RegError(s));
      break;
    }
    data.resize(size);
    reg::Value v;
    v.type = static_cast<reg::Type>(type);
    switch (v.type) {
      case reg::Type::Sz:
      case reg::Type::ExpandSz: {
        std::u16string text(size / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i)
          text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        // Stored text usually ends with a terminator; anything after the first one is not part of it.
        if (auto z = text.find(u'\0'); z != std::u16string::npos) text.resize(z);
        v.text = Utf16ToWtf8(text);  // paths in values may hold lone surrogates, as names may
        break;
      }
      case reg::Type::Dword:
        if (size < 4) return Fail(Error{"registry value too short", ERROR_INVALID_DATA});
        v.number = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint64_t>(data[3]) << 24);
        break;
      case reg::Type::Qword:
        if (size < 8) return Fail(Error{"registry value too short", ERROR_INVALID_DATA});
        for (int i = 7; i >= 0; --i) v.number = (v.number << 8) | data[i];
        break;
      default:
        break;
    }
    v.bytes = std::move(data);
    return v;
  }

  Status Write(std::string_view name, const reg::Value& v) override {
    std::vector<std::uint8_t> data;
    switch (v.type) {
      case reg::Type::Sz:
      case reg::Type::ExpandSz: {
        std::u16string text = Wtf8ToUtf16(v.text);
        for (char16_t c : text) {
          data.push_back(static_cast<std::uint8_t>(c & 0xFF));
          data.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        data.push_back(0);
        data.push_back(0);
        break;
      }
      case reg::Type::Dword:
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(v.number >> (8 * i)));
        break;
      case reg::Type::Qword:
        for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(v.number >> (8 * i)));
        break;
      default:
        data = v.bytes;
        break;
    }
    LSTATUS s = RegSetValueExW(h, Widen(name).c_str(), 0, static_cast<DWORD>(v.type), data.data(),
                               static_cast<DWORD>(data.size()));
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    return {};
  }

  Status DeleteValue(std::string_view name) override {
    LSTATUS s = RegDeleteValueW(h, Widen(name).c_str());
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    return {};
  }
};

struct WinRegistry final : reg::Registry {
  Result<std::unique_ptr<reg::Key>> Open(reg::Root root, std::string_view path, std::uint32_t access) override {
    HKEY k = nullptr;
    LSTATUS s = RegOpenKeyExW(RootKey(root), Widen(path).c_str(), 0, access, &k);
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    return std::make_unique<WinKey>(k);
  }

  Result<std::unique_ptr<reg::Key>> Create(reg::Root root, std::string_view path, std::uint32_t access) override {
    HKEY k = nullptr;
    LSTATUS s = RegCreateKeyExW(RootKey(root), Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                nullptr, &k, nullptr);
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    return std::make_unique<WinKey>(k);
  }

  Status DeleteKey(reg::Root root, std::string_view path) override {
    LSTATUS s = RegDeleteKeyExW(RootKey(root), Widen(path).c_str(), 0, 0);
    if (s != ERROR_SUCCESS) return Fail(RegError(s));
    return {};
  }
};

}  // namespace

reg::Registry& NativeRegistry() {
  static WinRegistry r;
  return r;
}

}  // namespace vk
