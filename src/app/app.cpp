#include "app/app.h"

#include "procs/procs.h"
#include "state/state.h"

namespace vk {

App::App() = default;
App::~App() = default;

std::unique_ptr<App> NewApp(const Sys& sys) {
  auto app = std::make_unique<App>();
  app->sys = sys;
  app->procs = procs::NewMonitor(sys);
  app->state = state::Store::Open(sys);
  return app;
}

void App::startup(ShellContext c) { ctx = std::move(c); }

Status guard(App&) { return {}; }

}  // namespace vk
