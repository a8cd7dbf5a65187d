#include "app/mover_ops.h"

#include "mover/mover.h"

namespace vk {
namespace {

// Lists for the page: empty goes as null.
template <class T>
json ListJson(const std::vector<T>& items) {
  if (items.empty()) return json(nullptr);
  json out = json::array();
  for (const auto& i : items) out.push_back(mover::to_json(i));
  return out;
}

// Sends one progress record as the event; callable from the copy's progress worker.
mover::ProgressFn EmitMove(App& app) {
  return [&app](const mover::Progress& p) {
    if (app.ctx.emit) app.ctx.emit("move:progress", mover::to_json(p));
  };
}

}  // namespace

Result<json> ScanInstalls(App& app, const json&) { return ListJson(mover::Scan(app.sys)); }

Result<json> MoveInstall(App& app, const json& args) {
  auto r = mover::Move(app.sys, args[0].get<std::string>(), args[1].get<std::string>(), EmitMove(app));
  if (!r) return fail(r.error());
  return mover::to_json(*r);
}

Result<json> MoveInstallBack(App& app, const json& args) {
  auto r = mover::MoveBack(app.sys, args[0].get<std::string>(), EmitMove(app));
  if (!r) return fail(r.error());
  return mover::to_json(*r);
}

Result<json> ScanLeftovers(App& app, const json&) { return ListJson(mover::Leftovers(app.sys)); }

Result<json> DeleteLeftover(App& app, const json& args) {
  TRY_STATUS(mover::DeleteLeftover(app.sys, args[0].get<std::string>()));
  return json(nullptr);
}

}  // namespace vk
