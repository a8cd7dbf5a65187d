#include <string>

#include "app/binder.h"
#include "app/operations.h"
#include "mover/mover.h"

namespace vk {
namespace {

// Sends one progress record as the event; callable from the copy's progress worker.
mover::ProgressFn EmitMove(App& app) {
  return [&app](const mover::Progress& p) {
    if (app.ctx.emit) app.ctx.emit("move:progress", mover::ToJson(p));
  };
}

Result<Json> ScanInstalls(App& app) {
  mover::Context ctx = MoverContext(app);
  return ListOrNull(mover::Scan(ctx));
}

// Move and MoveBack of mover; each progress record goes to the page as "move:progress".
Result<Json> MoveInstall(App& app, const std::string& folder, const std::string& drive) {
  mover::Context ctx = MoverContext(app);
  return mover::ToJson(TRY(mover::Move(ctx, folder, drive, EmitMove(app))));
}

Result<Json> MoveInstallBack(App& app, const std::string& folder) {
  mover::Context ctx = MoverContext(app);
  return mover::ToJson(TRY(mover::MoveBack(ctx, folder, EmitMove(app))));
}

Result<Json> ScanLeftovers(App& app) {
  mover::Context ctx = MoverContext(app);
  return ListOrNull(mover::Leftovers(ctx));
}

Status DeleteLeftover(App& app, const std::string& folder) {
  mover::Context ctx = MoverContext(app);
  return mover::DeleteLeftover(ctx, folder);
}

}  // namespace

std::vector<Operation> MoverOperations() {
  return {
      Bind("DeleteLeftover", kGated, DeleteLeftover, "folder path"),
      Bind("MoveInstall", kGated, MoveInstall, "program folder path", "destination drive"),
      Bind("MoveInstallBack", kGated, MoveInstallBack, "program folder path"),
      Bind("ScanInstalls", kGated, ScanInstalls),
      Bind("ScanLeftovers", kGated, ScanLeftovers),
  };
}

}  // namespace vk
