#pragma once
// The sign-in operations of App.
#include "app/app.h"

namespace vk {

Result<json> Login(App& app, const json& args);
Result<json> CancelLogin(App& app, const json& args);
// The sign-in status, after a silent sign-in attempt when nobody is signed in.
Result<json> AuthStatus(App& app, const json& args);
Result<json> Logout(App& app, const json& args);
// Signs out and removes the settings folder and the legacy one.
Result<json> DeleteSettings(App& app, const json& args);

}  // namespace vk
