#include "app/auth_ops.h"

#include "appdir/appdir.h"
#include "auth/auth.h"
#include "platform/files.h"

namespace vk {

Result<json> Login(App& app, const json&) { return auth::to_json(TRY(app.auth->Login())); }

Result<json> CancelLogin(App& app, const json&) {
  app.auth->CancelLogin();
  return json(nullptr);
}

Result<json> AuthStatus(App& app, const json&) {
  auth::Status s = app.auth->Status();
  if (s.user) return auth::to_json(s);
  return auth::to_json(app.auth->Restore());
}

Result<json> Logout(App& app, const json&) {
  app.auth->Logout();
  return json(nullptr);
}

Result<json> DeleteSettings(App& app, const json&) {
  app.auth->Logout();
  auto removed = app.sys.files->remove_all(appdir::Dir(app.sys));
  (void)app.sys.files->remove_all(appdir::LegacyDir(app.sys));
  TRY_STATUS(removed);
  return json(nullptr);
}

}  // namespace vk
