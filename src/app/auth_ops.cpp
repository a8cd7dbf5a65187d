#include "app/binder.h"
#include "app/operations.h"
#include "appdir/appdir.h"
#include "auth/auth.h"
#include "mover/mover.h"
#include "platform/files.h"

namespace vk {
namespace {

Result<Json> Login(App& app) { return auth::ToJson(TRY(app.auth->Login())); }

Status CancelLogin(App& app) {
  app.auth->CancelLogin();
  return {};
}

// The sign-in status, after a silent sign-in attempt when nobody is signed in.
Result<Json> AuthStatus(App& app) {
  auth::SignInStatus s = app.auth->GetStatus();
  if (s.user) return auth::ToJson(s);
  return auth::ToJson(app.auth->Restore());
}

Status Logout(App& app) {
  app.auth->Logout();
  return {};
}

// Signs out and removes the settings folder and the legacy one.
Status DeleteSettings(App& app) {
  std::string dir = appdir::Dir(app.sys);
  if (!appdir::Known(dir)) return Fail(appdir::kNothingDeleted);
  // The journal of an unfinished move says where a program's files are; no
  // move may start while it goes.
  mover::Context ctx = MoverContext(app);
  auto lock = TRY(mover::TryMoveLock(ctx));
  if (!lock.Held() || mover::Unfinished(ctx)) return Fail(mover::kStillFinishing);
  app.auth->Logout();
  auto removed = app.sys.files->RemoveAll(dir);
  (void)app.sys.files->RemoveAll(appdir::LegacyDir(app.sys));
  return removed;
}

}  // namespace

std::vector<Operation> AuthOperations() {
  return {
      Bind("AuthStatus", kOpen, AuthStatus),
      Bind("CancelLogin", kOpen, CancelLogin),
      Bind("DeleteSettings", kGated, DeleteSettings),
      Bind("Login", kOpen, Login),
      Bind("Logout", kOpen, Logout),
  };
}

}  // namespace vk
