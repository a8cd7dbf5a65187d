#pragma once
// The clock port: the local wall clock, which tests move by hand.
#include "base/time.h"

namespace vk {

// The wall clock, in the local zone; tests move it by hand.
struct Clock {
  virtual ~Clock() = default;
  virtual Time Now() const = 0;
};

}  // namespace vk
