#include "app/mover_ops.h"

#include "appdir/appdir.h"
#include "mover/mover.h"

namespace vk {
namespace {

// Sends one progress record as the event; callable from the copy's progress worker.
mover::ProgressFn EmitMove(App& app) {
  return [&app](const mover::Progress& p) {
    if (app.ctx.emit) app.ctx.emit("move:progress", mover::ToJson(p));
  };
}

}  // namespace

mover::Context MoverContext(App& app) {
  mover::Context ctx{app.sys};
  // A relative folder would land wherever the program was started.
  if (std::string dir = appdir::Dir(app.sys); appdir::Known(dir)) ctx.settings_dir = dir;
  ctx.recovery = app.mover_work.get();
  ctx.lasting = &app.lasting;
  return ctx;
}

void RecoverMoves(App& app) {
  mover::Context ctx = MoverContext(app);
  mover::Recover(ctx);
}

Result<Json> ScanInstalls(App& app) {
  mover::Context ctx = MoverContext(app);
  return ListOrNull(mover::Scan(ctx));
}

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

}  // namespace vk
