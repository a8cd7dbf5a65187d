#include "platform/windows/win.h"

#include <oleauto.h>
#include <wbemidl.h>

#include <thread>

#include "base/text.h"
#include "platform/native.h"
#include "platform/windows/com.h"
#include "platform/wmi.h"

namespace vk {
namespace {

using wmi::Row;
using wmi::Value;

// A row object enumerated, ended on every way out.
struct Enumeration {
  IWbemClassObject* row;
  HRESULT hr;
  explicit Enumeration(IWbemClassObject* r) : row(r), hr(r->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY)) {}
  ~Enumeration() {
    if (SUCCEEDED(hr)) row->EndEnumeration();
  }
  Enumeration(const Enumeration&) = delete;
  Enumeration& operator=(const Enumeration&) = delete;
};

// Each proxy needs impersonation, since the process-wide COM security is left alone.
HRESULT Impersonate(IUnknown* proxy) {
  return CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

Value FromVariant(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR:
      return FromBstr(v.bstrVal);
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_I1:
      return static_cast<std::int64_t>(v.cVal);
    case VT_UI1:
      return static_cast<std::int64_t>(v.bVal);
    case VT_I2:
      return static_cast<std::int64_t>(v.iVal);
    case VT_UI2:
      return static_cast<std::int64_t>(v.uiVal);
    case VT_I4:
      return static_cast<std::int64_t>(v.lVal);
    case VT_UI4:
      return static_cast<std::int64_t>(v.ulVal);
    case VT_INT:
      return static_cast<std::int64_t>(v.intVal);
    case VT_UINT:
      return static_cast<std::int64_t>(v.uintVal);
    case VT_I8:
      return static_cast<std::int64_t>(v.llVal);
    default:
      return std::monostate{};  // VT_NULL, VT_EMPTY, arrays, objects
  }
}

Result<Row> ReadRow(IWbemClassObject* obj) {
  Row row;
  Enumeration e(obj);
  if (FAILED(e.hr)) return std::unexpected(ComError(e.hr, "WMI row"));
  for (;;) {
    Bstr name;
    Var value;
    HRESULT hr = obj->Next(0, &name.s, &value.v, nullptr, nullptr);
    if (hr == WBEM_S_NO_MORE_DATA) break;
    if (FAILED(hr)) return std::unexpected(ComError(hr, "WMI row"));
    if (name.s) row[FromBstr(name.s)] = FromVariant(value.v);
  }
  return row;
}

Result<std::vector<Row>> RunQuery(std::string_view wql) {
  MtaScope com;
  if (FAILED(com.hr)) return std::unexpected(ComError(com.hr, "COM init"));
  ComPtr<IWbemLocator> locator;
  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.Out()));
  if (FAILED(hr)) return std::unexpected(ComError(hr, "WMI"));
  ComPtr<IWbemServices> services;
  Bstr ns("ROOT\\CIMV2");
  hr = locator->ConnectServer(ns.s, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
  if (FAILED(hr)) return std::unexpected(ComError(hr, "WMI connect"));
  hr = Impersonate(services.p);
  if (FAILED(hr)) return std::unexpected(ComError(hr, "WMI security"));
  ComPtr<IEnumWbemClassObject> rows;
  Bstr language("WQL"), query(wql);
  hr = services->ExecQuery(language.s, query.s, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                           rows.Out());
  if (FAILED(hr)) return std::unexpected(ComError(hr, "WMI query"));
  Impersonate(rows.p);  // an in-process enumerator has no proxy to set; that is fine

  std::vector<Row> out;
  for (;;) {
    ComPtr<IWbemClassObject> obj;
    ULONG got = 0;
    hr = rows->Next(WBEM_INFINITE, 1, obj.Out(), &got);
    if (FAILED(hr)) return std::unexpected(ComError(hr, "WMI query"));
    if (got == 0 || !obj.p) break;
    out.push_back(TRY(ReadRow(obj.p)));
  }
  return out;
}

struct WinWmi final : Wmi {
  Result<std::vector<Row>> Query(std::string_view wql) override {
    // A thread of its own, so the query's apartment never meets the caller's.
    Result<std::vector<Row>> out = std::unexpected(Error{"WMI query did not run"});
    std::thread([&] { out = RunQuery(wql); }).join();
    return out;
  }
};

}  // namespace

Wmi& NativeWmi() {
  static WinWmi w;
  return w;
}

}  // namespace vk
