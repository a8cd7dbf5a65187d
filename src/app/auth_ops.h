#pragma once
// The sign-in operations of App.
#include "app/app.h"

namespace vk {

Result<Json> Login(App& app, const Json& args);
Result<Json> CancelLogin(App& app, const Json& args);
// The sign-in status, after a silent sign-in attempt when nobody is signed in.
Result<Json> AuthStatus(App& app, const Json& args);
Result<Json> Logout(App& app, const Json& args);
// Signs out and removes the settings folder and the legacy one.
Result<Json> DeleteSettings(App& app, const Json& args);

}  // namespace vk
