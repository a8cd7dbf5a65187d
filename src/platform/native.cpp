#include "platform/native.h"

#include "platform/sys.h"

namespace vk {

Sys native_sys() {
  Sys s;
  s.env = &native_env();
  s.clock = &native_clock();
  s.files = &native_files();
  s.registry = &native_registry();
  s.crypto = &native_crypto();
  s.shell = &native_shell();
  return s;
}

}  // namespace vk
