#include <unistd.h>

#include "platform/elevation.h"
#include "platform/native.h"

namespace vk {
namespace {

struct PosixElevation final : Elevation {
  bool IsAdmin() override { return geteuid() == 0; }
  // A Linux session has no desktop user to differ from.
  std::optional<std::string> OtherAccount() override { return std::nullopt; }
};

}  // namespace

Elevation& NativeElevation() {
  static PosixElevation adapter;
  return adapter;
}

}  // namespace vk
