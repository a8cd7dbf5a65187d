#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include "platform/credentials.h"
#include "platform/native.h"
#include "platform/posix/library.h"

namespace vk {
namespace {

// The functions of libsecret (and of the GLib it brings) that the store
// calls, from the library opened on first use.
struct Secret {
  posix::Library lib{"libsecret-1.so.0", "the credential store's library (libsecret)"};
  decltype(&secret_password_lookup_sync) lookup = lib.Get<decltype(lookup)>("secret_password_lookup_sync");
  decltype(&secret_password_store_sync) store = lib.Get<decltype(store)>("secret_password_store_sync");
  decltype(&secret_password_clear_sync) clear = lib.Get<decltype(clear)>("secret_password_clear_sync");
  decltype(&secret_password_free) free = lib.Get<decltype(free)>("secret_password_free");
  decltype(&g_error_free) error_free = lib.Get<decltype(error_free)>("g_error_free");
  decltype(&g_dbus_error_quark) dbus_error = lib.Get<decltype(dbus_error)>("g_dbus_error_quark");
  decltype(&g_io_error_quark) io_error = lib.Get<decltype(io_error)>("g_io_error_quark");
};

// The library, or why it cannot be used.
Result<const Secret*> Api() {
  static const Secret kSecret;
  if (!kSecret.lib.Failure().empty()) return Fail(kSecret.lib.Failure());
  return &kSecret;
}

// Entries are found by these two attributes, as the Windows store finds them
// by "service:account".
const SecretSchema* Schema() {
  static const SecretSchema kS = {
      "org.veskari.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kS;
}

constexpr const char* kNoService = "no Secret Service is running for this session";

// Without a session bus there is nobody to keep secrets; asking would only
// wait for a bus that cannot be started.
bool SessionBusKnown() {
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (addr && *addr) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return false;
  struct stat st {};
  return ::stat((std::string(run) + "/bus").c_str(), &st) == 0;
}

struct ErrorFree {
  const Secret* api;
  void operator()(GError* e) const { api->error_free(e); }
};
using GErr = std::unique_ptr<GError, ErrorFree>;

// The bus has no Secret Service on it, or there is no bus to ask.
bool ServiceMissing(const Secret& api, const GError* e) {
  if (e->domain == api.dbus_error())
    return e->code == G_DBUS_ERROR_SERVICE_UNKNOWN || e->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
           e->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || e->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED;
  return e->domain == api.io_error();
}

Error FromGError(const Secret& api, const char* what, const GError* e) {
  if (ServiceMissing(api, e)) return Error{std::string(what) + ": " + kNoService};
  return Error{std::string(what) + ": " + e->message};
}

struct SecretServiceCredentials final : Credentials {
  Result<std::string> Read(const std::string& service, const std::string& account) override {
    // Nothing can have been kept where no store runs.
    if (!SessionBusKnown()) return Fail(std::string("credential not found: ") + kNoService, kErrNotFound);
    const Secret* api = TRY(Api());
    GError* raw = nullptr;
    gchar* secret =
        api->lookup(Schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(), nullptr);
    GErr err(raw, {api});
    if (err) {
      if (ServiceMissing(*api, err.get()))
        return Fail(std::string("credential not found: ") + kNoService, kErrNotFound);
      return Fail(FromGError(*api, "reading the credential", err.get()));
    }
    if (!secret) return Fail("credential not found", kErrNotFound);
    std::string out(secret);
    api->free(secret);
    return out;
  }

  Status Write(const std::string& service, const std::string& account, const std::string& secret) override {
    TRY_STATUS(CheckCredential(service, secret));
    if (secret.find('\0') != std::string::npos) return Fail("the secret must be text");
    if (!SessionBusKnown()) return Fail(std::string("storing the credential: ") + kNoService);
    const Secret* api = TRY(Api());
    std::string label = service + ":" + account;
    GError* raw = nullptr;
    gboolean ok = api->store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &raw,
                             "service", service.c_str(), "account", account.c_str(), nullptr);
    GErr err(raw, {api});
    if (err) return Fail(FromGError(*api, "storing the credential", err.get()));
    if (!ok) return Fail("storing the credential failed");
    return {};
  }

  Status Delete(const std::string& service, const std::string& account) override {
    if (!SessionBusKnown()) return Fail(std::string("credential not found: ") + kNoService, kErrNotFound);
    const Secret* api = TRY(Api());
    GError* raw = nullptr;
    gboolean removed =
        api->clear(Schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(), nullptr);
    GErr err(raw, {api});
    if (err) {
      if (ServiceMissing(*api, err.get()))
        return Fail(std::string("credential not found: ") + kNoService, kErrNotFound);
      return Fail(FromGError(*api, "deleting the credential", err.get()));
    }
    if (!removed) return Fail("credential not found", kErrNotFound);
    return {};
  }
};

}  // namespace

Credentials& NativeCredentials() {
  static SecretServiceCredentials c;
  return c;
}

}  // namespace vk
