#pragma once
// The sign-in operations of App.
#include "app/app.h"

namespace vk {

Result<Json> Login(App& app);
Status CancelLogin(App& app);
// The sign-in status, after a silent sign-in attempt when nobody is signed in.
Result<Json> AuthStatus(App& app);
Status Logout(App& app);
// Signs out and removes the settings folder and the legacy one.
Status DeleteSettings(App& app);

}  // namespace vk
