#pragma once
// The operations of App that hand over to the mover.
#include "app/app.h"

namespace vk {

Result<Json> ScanInstalls(App& app, const Json& args);
// Move and MoveBack of mover; each progress record goes to the page as "move:progress".
Result<Json> MoveInstall(App& app, const Json& args);
Result<Json> MoveInstallBack(App& app, const Json& args);
Result<Json> ScanLeftovers(App& app, const Json& args);
Result<Json> DeleteLeftover(App& app, const Json& args);

}  // namespace vk
