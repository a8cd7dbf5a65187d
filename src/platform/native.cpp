#include "platform/native.h"

#include "platform/sys.h"

namespace vk {

Sys native_sys() {
  Sys s;
  s.env = &native_env();
  s.clock = &native_clock();
  s.files = &native_files();
  s.registry = &native_registry();
  s.commands = &native_commands();
  s.automation = &native_automation();
  s.wmi = &native_wmi();
  s.processes = &native_processes();
  s.sysinfo = &native_sysinfo();
  s.crypto = &native_crypto();
  s.http = &native_http();
  s.credentials = &native_credentials();
  s.shell = &native_shell();
  s.http = &native_http();
  return s;
}

}  // namespace vk
