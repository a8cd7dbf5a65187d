#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/native.h"

namespace vk {
namespace {

struct PosixEnv final : Env {
  std::optional<std::string> Lookup(std::string_view name) const override {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }
};

struct PosixClock final : Clock {
  Time Now() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    Time t;
    t.unix_seconds = ts.tv_sec;
    t.nanos = static_cast<std::int32_t>(ts.tv_nsec);
    t.offset = static_cast<std::int32_t>(local.tm_gmtoff);
    return t;
  }
};

}  // namespace

Env& NativeEnv() {
  static PosixEnv env;
  return env;
}

Clock& NativeClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace vk
