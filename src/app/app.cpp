#include "app/app.h"

#include "appdir/appdir.h"
#include "auth/auth.h"
#include "drivers/scan.h"
#include "duplicates/duplicates.h"
#include "health/health.h"
#include "mover/mover.h"
#include "ntfs/volume_tables.h"
#include "platform/elevation.h"
#include "procs/procs.h"
#include "startup/startup.h"
#include "state/state.h"

namespace vk {

App::App() = default;
App::~App() = default;

std::unique_ptr<App> NewApp(const Sys& sys) {
  auto app = std::make_unique<App>();
  app->sys = sys;
  app->procs = procs::NewMonitor(sys);
  app->scan = std::make_shared<drivers::DriverScan>();
  app->tables = std::make_unique<ntfs::VolumeTables>(sys);
  app->duplicates = std::make_unique<duplicates::Searches>();
  app->state = state::Store::Open(sys);
  app->mover_work = std::make_unique<mover::Recovery>();
  // The context is only set once the window has started; the hook reads it
  // when it is called, which is later, from a sign-in.
  App* self = app.get();
  auto open = [self](const std::string& url) {
    if (self->ctx.open_url) self->ctx.open_url(url);
  };
  auto loaded = auth::LoadConfig(sys);
  app->auth = auth::NewManager(std::move(loaded.config), std::move(loaded.error), open, auth::ConfigPath(sys), sys);
  return app;
}

void App::Startup(ShellContext c) { ctx = std::move(c); }

Status Guard(App& app) {
  if (!app.auth->Allowed()) return Fail(kSignInRequired);
  return {};
}

bool Elevated(const App& app) { return app.sys.elevation && app.sys.elevation->IsAdmin(); }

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

Result<health::StartupCounts> StartupCounts(App& app) { return health::CountStartup(TRY(startup::List(app.sys))); }

}  // namespace vk
