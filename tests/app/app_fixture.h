#pragma once
// An App over a fake environment and clock, with its settings in a temporary
// folder and the real file system. A test gives `sys` the other fakes it
// needs, then starts the App.
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_env.h"
#include "platform/native.h"
#include "platform/sys.h"
#include "support/tempdir.h"

namespace vk::test {

struct AppFixture : ::testing::Test {
  TempDir dir;
  fakes::FakeEnv env;
  fakes::FakeClock clock;
  Sys sys;
  std::unique_ptr<App> app;

  AppFixture() {
    env.SetConfigBase(dir.Path());
    sys.env = &env;
    sys.clock = &clock;
    sys.files = &NativeFiles();
  }
  // The App ends before the fakes and records of a derived fixture, which
  // its workers and callbacks may still reach.
  void TearDown() override { app.reset(); }

  App& Start() {
    app = NewApp(sys);
    return *app;
  }
  App& Start(ShellContext shell) {
    Start().Startup(std::move(shell));
    return *app;
  }
};

}  // namespace vk::test
