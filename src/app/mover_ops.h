#pragma once
// The operations of App that hand over to the mover.
#include "app/app.h"

namespace vk {

Result<json> ScanInstalls(App& app, const json& args);
// Move and MoveBack of mover; each progress record goes to the page as "move:progress".
Result<json> MoveInstall(App& app, const json& args);
Result<json> MoveInstallBack(App& app, const json& args);
Result<json> ScanLeftovers(App& app, const json& args);
Result<json> DeleteLeftover(App& app, const json& args);

}  // namespace vk
