#pragma once
// The operations of App that hand over to the mover.
#include <string>

#include "app/app.h"
#include "mover/mover.h"

namespace vk {

// The mover's view of this App: its ports, its settings folder (for the
// journal and the lock) and its worker for recovery.
mover::Context MoverContext(App& app);
// Finishes or rolls back what a crash cut off (at start, before anything else).
void RecoverMoves(App& app);

Result<Json> ScanInstalls(App& app);
// Move and MoveBack of mover; each progress record goes to the page as "move:progress".
Result<Json> MoveInstall(App& app, const std::string& folder, const std::string& drive);
Result<Json> MoveInstallBack(App& app, const std::string& folder);
Result<Json> ScanLeftovers(App& app);
Status DeleteLeftover(App& app, const std::string& folder);

}  // namespace vk
