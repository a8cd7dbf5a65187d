#include "platform/windows/win.h"

#include <objbase.h>
#include <oleauto.h>

#include <limits>

#include "base/text.h"
#include "platform/automation.h"
#include "platform/native.h"
#include "platform/windows/com.h"

namespace vk {
namespace {

using automation::Arg;
using automation::Object;
using automation::Variant;

Error HresultError(HRESULT hr, std::string_view description = {}) {
  auto code = static_cast<std::uint32_t>(hr);
  std::string words(description);
  if (TrimSpace(words).empty()) {
    wchar_t* buf = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    if (n && buf) words = Narrow(std::wstring_view(buf, n));
    if (buf) LocalFree(buf);
  }
  return Error{automation::FailureText(code, words), code};
}

// The strings an exception fills in, freed on every way out.
struct ExcepInfo {
  EXCEPINFO e{};
  ExcepInfo() = default;
  ExcepInfo(const ExcepInfo&) = delete;
  ExcepInfo& operator=(const ExcepInfo&) = delete;
  ~ExcepInfo() {
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
  }
};

// Fills a VARIANT that the caller clears; an object is AddRef'd for it.
Status ToVariant(const Arg& a, VARIANT& out);

Variant FromVariant(const VARIANT& in);

struct WinObject final : Object {
  IDispatch* d;
  explicit WinObject(IDispatch* p) : d(p) {}
  WinObject(const WinObject&) = delete;
  WinObject& operator=(const WinObject&) = delete;
  ~WinObject() override { d->Release(); }

  Result<Variant> Invoke(std::string_view member, WORD kind, const std::vector<const Arg*>& args) {
    std::wstring name = Widen(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return Fail(HresultError(hr));

    // IDispatch takes its arguments last first.
    std::vector<Var> vars(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) TRY_STATUS(ToVariant(*args[i], vars[args.size() - 1 - i].v));
    std::vector<VARIANT> raw(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) raw[i] = vars[i].v;  // shallow: vars keep ownership
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = raw.empty() ? nullptr : raw.data();
    params.cArgs = static_cast<UINT>(raw.size());
    if (kind == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
    }
    Var result;
    ExcepInfo ex;
    UINT arg_err = 0;
    hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, kind == DISPATCH_PROPERTYPUT ? nullptr : &result.v,
                   &ex.e, &arg_err);
    if (hr == DISP_E_EXCEPTION) {
      if (ex.e.pfnDeferredFillIn) ex.e.pfnDeferredFillIn(&ex.e);
      HRESULT inner =
          ex.e.scode ? ex.e.scode : (ex.e.wCode ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, ex.e.wCode) : hr);
      return Fail(HresultError(inner, FromBstr(ex.e.bstrDescription)));
    }
    if (FAILED(hr)) return Fail(HresultError(hr));
    return FromVariant(result.v);
  }

  Result<Variant> Call(std::string_view method, const std::vector<Arg>& args) override {
    std::vector<const Arg*> ptrs;
    ptrs.reserve(args.size());
    for (const auto& a : args) ptrs.push_back(&a);
    return Invoke(method, DISPATCH_METHOD, ptrs);
  }

  Result<Variant> Get(std::string_view property, const std::optional<Arg>& index) override {
    std::vector<const Arg*> ptrs;
    if (index) ptrs.push_back(&*index);
    return Invoke(property, DISPATCH_PROPERTYGET, ptrs);
  }

  Status Put(std::string_view property, const Arg& value) override {
    TRY(Invoke(property, DISPATCH_PROPERTYPUT, {&value}));
    return {};
  }
};

Status ToVariant(const Arg& a, VARIANT& out) {
  if (auto s = std::get_if<std::string>(&a)) {
    out.bstrVal = NewBstr(*s);
    if (!out.bstrVal) return Fail(HresultError(E_OUTOFMEMORY));
    out.vt = VT_BSTR;
  } else if (auto n = std::get_if<std::int64_t>(&a)) {
    if (*n >= std::numeric_limits<LONG>::min() && *n <= std::numeric_limits<LONG>::max()) {
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(*n);
    } else {
      out.vt = VT_I8;
      out.llVal = *n;
    }
  } else if (auto b = std::get_if<bool>(&a)) {
    out.vt = VT_BOOL;
    out.boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    auto obj = dynamic_cast<const WinObject*>(std::get<const Object*>(a));
    if (!obj) return Fail("not an automation object of this system", static_cast<std::uint32_t>(E_INVALIDARG));
    obj->d->AddRef();
    out.vt = VT_DISPATCH;
    out.pdispVal = obj->d;
  }
  return {};
}

Variant FromVariant(const VARIANT& in) {
  Variant out;
  switch (in.vt) {
    case VT_BSTR:
      out.value = FromBstr(in.bstrVal);
      break;
    case VT_I2:
      out.value = static_cast<std::int16_t>(in.iVal);
      break;
    case VT_I4:
      out.value = static_cast<std::int32_t>(in.lVal);
      break;
    case VT_INT:
      out.value = static_cast<std::int32_t>(in.intVal);
      break;
    case VT_I8:
      out.value = static_cast<std::int64_t>(in.llVal);
      break;
    case VT_UI4:
      out.value = static_cast<std::uint32_t>(in.ulVal);
      break;
    case VT_UINT:
      out.value = static_cast<std::uint32_t>(in.uintVal);
      break;
    case VT_BOOL:
      out.value = in.boolVal != VARIANT_FALSE;
      break;
    case VT_DATE:
      out.value = automation::Date{in.date};
      break;
    case VT_DISPATCH:
      if (in.pdispVal) {
        in.pdispVal->AddRef();  // the VARIANT keeps its own reference until cleared
        out.value = std::unique_ptr<Object>(std::make_unique<WinObject>(in.pdispVal));
      }
      break;
    case VT_UNKNOWN:
      if (in.punkVal) {
        IDispatch* d = nullptr;
        if (SUCCEEDED(in.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) && d)
          out.value = std::unique_ptr<Object>(std::make_unique<WinObject>(d));
      }
      break;
    default:
      break;
  }
  return out;
}

struct WinApartment final : automation::Apartment {
  Result<std::unique_ptr<Object>> Create(std::string_view progid) override {
    std::wstring w = Widen(progid);
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(w.c_str(), &clsid);
    if (FAILED(hr)) return Fail(HresultError(hr));
    IUnknown* unknown_raw = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown_raw));
    if (FAILED(hr)) return Fail(HresultError(hr));
    ComPtr<IUnknown> unknown(unknown_raw);
    IDispatch* d = nullptr;
    hr = unknown.p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
    if (FAILED(hr)) return Fail(HresultError(hr));
    return std::unique_ptr<Object>(std::make_unique<WinObject>(d));
  }
};

struct WinAutomation final : Automation {
  Status Run(const std::function<Status(automation::Apartment&)>& work) override {
    // S_FALSE: this thread already had an apartment of this kind; it still needs its uninitialise.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return Fail(Wrap("COM init", HresultError(hr)));
    struct Uninit {
      Uninit() = default;
      Uninit(const Uninit&) = delete;
      Uninit& operator=(const Uninit&) = delete;
      ~Uninit() { CoUninitialize(); }
    } uninit;
    WinApartment apartment;
    return work(apartment);
  }
};

}  // namespace

Automation& NativeAutomation() {
  static WinAutomation a;
  return a;
}

}  // namespace vk
