#pragma once
// Owners of COM objects, VARIANTs and apartments, released on every way out.
#include "platform/windows/win.h"

#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

namespace vk {

template <class T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  explicit ComPtr(T* v) : p(v) {}
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // For an API that hands out a new reference.
  T** Out() {
    Reset();
    return &p;
  }
  T* operator->() const { return p; }
};

// A new BSTR holding the text (the caller owns it); null when memory ran out.
inline BSTR NewBstr(std::string_view text) {
  std::wstring w = Widen(text);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// A BSTR's text; it may hold NULs, so its own length counts. Empty for null.
inline std::string FromBstr(BSTR b) { return b ? Narrow(std::wstring_view(b, SysStringLen(b))) : std::string(); }

// A BSTR owned for the scope; empty until an API fills `s`.
struct Bstr {
  BSTR s = nullptr;
  Bstr() = default;
  explicit Bstr(std::string_view text) : s(NewBstr(text)) {}
  ~Bstr() { SysFreeString(s); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

// A multithreaded apartment for the calling thread, ended with the scope.
// A thread already in another apartment can still use COM.
struct MtaScope {
  HRESULT hr;
  MtaScope() : hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~MtaScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  bool Usable() const { return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE; }
  MtaScope(const MtaScope&) = delete;
  MtaScope& operator=(const MtaScope&) = delete;
};

// A single-threaded apartment for the calling thread, ended with the scope;
// a thread already in one keeps it.
struct StaScope {
  HRESULT hr;
  StaScope() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~StaScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  StaScope(const StaScope&) = delete;
  StaScope& operator=(const StaScope&) = delete;
};

// A failed COM call as an error that keeps its HRESULT.
inline Error ComError(HRESULT hr, std::string_view op) {
  return Error{Strf("%s: %s", std::string(op).c_str(), WinMessage(static_cast<DWORD>(hr)).c_str()),
               static_cast<std::uint32_t>(hr)};
}

}  // namespace vk
