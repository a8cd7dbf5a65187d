#include "app/mover_ops.h"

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

Result<Json> ScanInstalls(App& app, const Json&) { return ListOrNull(mover::Scan(app.sys)); }

Result<Json> MoveInstall(App& app, const Json& args) {
  auto r = mover::Move(app.sys, args[0].get<std::string>(), args[1].get<std::string>(), EmitMove(app));
  if (!r) return Fail(r.error());
  return mover::ToJson(*r);
}

Result<Json> MoveInstallBack(App& app, const Json& args) {
  auto r = mover::MoveBack(app.sys, args[0].get<std::string>(), EmitMove(app));
  if (!r) return Fail(r.error());
  return mover::ToJson(*r);
}

Result<Json> ScanLeftovers(App& app, const Json&) { return ListOrNull(mover::Leftovers(app.sys)); }

Result<Json> DeleteLeftover(App& app, const Json& args) {
  TRY_STATUS(mover::DeleteLeftover(app.sys, args[0].get<std::string>()));
  return Json(nullptr);
}

}  // namespace vk
